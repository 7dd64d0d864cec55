// The help book's index file "dqindex.xml": a flat list of topics, read
// once per help window in file order.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace HelpIndex {

QString locatedMessage();
QString invalidMessage();

struct Topic {
    QString name;
    QString path;   // "helpindex/topic[3]"
    QString source;
};

// Reads "dqindex.xml" of the folder (a regular file within the size cap).
// On failure: false, no topics and the user's message.
bool load(const QString& helpFolder, QVector<Topic>* topics, QString* message);
bool parse(const QByteArray& text, QVector<Topic>* topics, QString* message);

} // namespace HelpIndex
