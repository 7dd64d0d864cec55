// A small help folder written into a temporary directory for each test:
// a contents file with nested chapters, a page whose name has an
// apostrophe, a text file and a picture, pages with links of every kind.
#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

class HelpFolderFixture {
public:
    // sub names a folder below the temporary directory (blanks and other
    // characters allowed) that becomes the help folder.
    explicit HelpFolderFixture(const QString& sub = QStringLiteral("Help"))
    {
        m_folder = m_tmp.filePath(sub);
        QDir().mkpath(m_folder + "/sub");
        write("dqtoc.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <page name="Home" source="home.htm"/>
  <chapter name="Radio">
    <page name="Power supply" source="power.htm" key="volts" desc="Feeding the radio"/>
    <chapter name="In/Out">
      <page name="Deep page" source="sub/deep%20page.htm"/>
    </chapter>
    <!-- a comment is no row -->
    <page name="O'Brien's page" source="o'brien.htm"/>
  </chapter>
  <chapter name="Empty"/>
  <page name="Notes" source="notes.txt"/>
  <page name="Web site" source="http://example.com/site"/>
  <page name="Anchor" source="#top"/>
  <page name="Script" source="DQScript:go%20now"/>
  <page name="Escape" source="../outside.htm"/>
</helpbook>)");
        write("dqindex.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<helpindex>
  <topic name="Antenna" source="power.htm"/>
  <topic name="Band" source="sub/deep%20page.htm"/>
  <topic name="band plan" source="o'brien.htm"/>
  <topic name="Battery" source="notes.txt"/>
</helpindex>)");
        write("home.htm", R"(<html><head><title>Home title power</title></head><body>
<a name="top"></a><h1>Home</h1>
<p><a href="power.htm">Power</a> <a href="#top">Top</a> <img src="pic.png"></p>
</body></html>)");
        write("power.htm", R"(<html><head><title>Power</title></head><body>
<p>The Power supply must be regulated; x+y and a.b and 12&nbsp;V.</p>
<p><a href="home.htm" title="power">back home</a> <img src="pic.png" alt="power"></p>
</body></html>)");
        write("sub/deep page.htm", "<html><body><p>Deep inside, caf&eacute; and axb.</p></body></html>");
        write("o'brien.htm", "<html><body><p>O'Brien wrote this page.</p></body></html>");
        write("notes.txt", "Plain <b>notes</b> about the battery.\n");
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(m_folder + "/pic.png");
        // A page beside the help folder, which no link may open.
        QFile out(m_tmp.filePath("outside.htm"));
        out.open(QIODevice::WriteOnly);
        out.write("<html><body>outside</body></html>");
    }

    QString folder() const { return m_folder; }
    QString path(const QString& name) const { return m_folder + '/' + name; }
    QString outside() const { return m_tmp.filePath("outside.htm"); }

    void write(const QString& name, const QByteArray& text) const
    {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }

private:
    QTemporaryDir m_tmp;
    QString m_folder;
};
