// Every preference the main window keeps between runs, in one table: the
// key, its type, its default, what reads it into the window when it opens
// and what gives its value when the window closes. The opening reads the
// rows in table order; the closing stores its rows in closing-step order;
// five rows are stored by their own controls as they close.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

class Window1;

namespace MainWindowSettings {

enum class Type { Text, Number, Boolean };
enum class StoredBy { Closing, Control };

struct Row {
    QString key;
    Type type;
    // The default when the file lacks the key (geometry: the window's own
    // measure at the time of reading).
    std::function<QVariant(Window1&)> defaultValue;
    bool readAtOpening = true;
    // Applies the value read (already of the row's type) to its home.
    std::function<void(Window1&, const QVariant&)> read;
    StoredBy storedBy = StoredBy::Closing;
    int closeStep = 0; // the closing's order; rows of one step keep table order
    // The value the closing (or the row's control) stores.
    std::function<QVariant(Window1&)> value;
};

// The rows in the order the opening reads them.
const std::vector<Row>& Rows();
// The closing's rows (StoredBy::Closing) in the order it stores them.
std::vector<const Row*> ClosingRows();
const Row* Find(const QString& key);

// The preferences store's file name in the user's preferences folder.
inline const QString kPrefsFileName = QStringLiteral(".ZN7UtilPrefs");

// Reads a row's value from the store (its getter with its default) and
// hands it to the row's reader.
void ReadRow(Window1& w, const Row& row);
// Stores a row's value with the setter of its type.
void StoreRow(Window1& w, const Row& row);

} // namespace MainWindowSettings
