/*
 * Builds the settings table once and drives both reading and storing from it. Small builders wrap
 * typed functions in QVariant, so ReadRow and StoreRow can treat rows alike and choose the store's
 * getter or setter by type. A value read goes through the row's reader into a global, a window
 * member or a control; on storing, the row's value function fetches it from the same place.
 * Position in the table fixes the reading order and closeStep the closing order, so a new row
 * needs both chosen with care.
 */
#include "mainwindow/MainWindowSettings.h"

#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "editors/core/MacroRecords.h"
#include "terminal/core/Terminal.h"
#include "mainwindow/Window1.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace MainWindowSettings {
namespace {

// Builds a text row. The functions and the default are captured by value because the row outlives
// this call.
Row text(const QString& key, const QString& def, std::function<void(Window1&, const QString&)> rd,
         int step, std::function<QString(Window1&)> val, StoredBy by = StoredBy::Closing)
{
    return Row{key, Type::Text, [def](Window1&) { return QVariant(def); }, true,
               [rd](Window1& w, const QVariant& v) { rd(w, v.toString()); }, by, step,
               [val](Window1& w) { return QVariant(val(w)); }};
}

// Numbers travel as 64-bit integers; a reader with a narrower home does its own narrowing.
Row number(const QString& key, qint64 def, std::function<void(Window1&, qint64)> rd, int step,
           std::function<qint64(Window1&)> val, StoredBy by = StoredBy::Closing)
{
    return Row{key, Type::Number, [def](Window1&) { return QVariant(def); }, true,
               [rd](Window1& w, const QVariant& v) { rd(w, v.toLongLong()); }, by, step,
               [val](Window1& w) { return QVariant(val(w)); }};
}

Row boolean(const QString& key, bool def, std::function<void(Window1&, bool)> rd, int step,
            std::function<bool(Window1&)> val, StoredBy by = StoredBy::Closing)
{
    return Row{key, Type::Boolean, [def](Window1&) { return QVariant(def); }, true,
               [rd](Window1& w, const QVariant& v) { rd(w, v.toBool()); }, by, step,
               [val](Window1& w) { return QVariant(val(w)); }};
}

// One window measure: read with the window's current measure as default and
// applied at once. Applying the measure the window already has is skipped,
// so a first run leaves the desktop's own placement of the new window alone.
Row geometry(const QString& key, int step, int (*get)(const QRect&), void (*set)(QRect&, int))
{
    // The default is a function of the window, run when the row is read, so it includes whatever
    // earlier geometry rows have already changed.
    return Row{key,
               Type::Number,
               [get](Window1& w) { return QVariant(qint64(get(w.geometry()))); },
               true,
               [get, set](Window1& w, const QVariant& v) {
                   // Each row changes one measure of the present geometry and leaves the other
                   // three, so four separate keys add up to one rectangle.
                   QRect r = w.geometry();
                   if (get(r) == int(v.toLongLong()))
                       return;
                   set(r, int(v.toLongLong()));
                   w.setGeometry(r);
               },
               StoredBy::Closing,
               step,
               [get](Window1& w) { return QVariant(qint64(get(w.geometry()))); }};
}

// The eight macro and memory families: sixteen keys each, entry n-1 for key n.
// commandMacros: the command tester's macros, which go to the radio as they
// are held: a stored one is taken only when the macro editor's own rules let
// a person enter it (a file edited elsewhere can hold anything), else its
// default stands and the activity log says why.
void family(std::vector<Row>& rows, const QString& word, const QString& kind, int step,
            QStringList Window1::*list, bool commandMacros = false)
{
    // The kind decides the default: key 3 of a "Button" family starts as "Macro 3", while a
    // "Command" key starts empty.
    const bool caption = kind == QLatin1String("Button");
    for (int n = 1; n <= 16; ++n) {
        const QString key = word + QString::number(n) + kind;
        const QString def = caption ? QStringLiteral("Macro ") + QString::number(n) : QString();
        // Reading appends, so entry n-1 matches key n only if the list starts empty and the
        // sixteen rows are read once, in ascending order.
        std::function<void(Window1&, const QString&)> read = [list](Window1& w, const QString& v) {
            (w.*list).append(v);
        };
        if (commandMacros) {
            read = [list, n, def, caption](Window1& w, const QString& v) {
                // An empty answer means the text is acceptable. The rule check takes the
                // zero-based index, while the message below shows the person n, counted from 1.
                const QString broken = MacroRecords::RuleBroken(v, n - 1, !caption);
                if (!broken.isEmpty())
                    Globals::SetStatusText(
                        QStringLiteral("The stored %1 of macro %2 was not used: %3.")
                            .arg(caption ? QStringLiteral("label") : QStringLiteral("command"))
                            .arg(n)
                            .arg(broken));
                (w.*list).append(broken.isEmpty() ? v : def);
            };
        }
        // value() gives an empty string when the list is shorter than n, so storing a partly
        // filled list does not fail.
        rows.push_back(text(key, def, read, step,
                            [list, n](Window1& w) { return (w.*list).value(n - 1); }));
    }
}

std::vector<Row> build()
{
    using G = StoredBy;
    std::vector<Row> r;
    // Table position and closing step are independent: PortField is read first, yet PortCheck is
    // stored before it, having step 1 against step 2.
    r.push_back(text("PortField", "/dev/ttyUSB0",
                     [](Window1&, const QString& v) { Globals::m_PortField = v; }, 2,
                     [](Window1&) { return Globals::m_PortField; }));
    r.push_back(boolean("PortCheck", false, [](Window1&, bool v) { Globals::m_PortCheck = v; }, 1,
                        [](Window1&) { return Globals::m_PortCheck; }));
    r.push_back(text("PortName", "", [](Window1& w, const QString& v) { w.m_PortName = v; }, 12,
                     [](Window1& w) { return w.m_PortName; }));
    r.push_back(text("FolderPath", "",
                     [](Window1&, const QString& v) { Globals::m_FolderPath = v; }, 9,
                     [](Window1&) { return Globals::m_FolderPath; }));
    r.push_back(text("ConfigFolderPath", "",
                     [](Window1&, const QString& v) { Globals::m_ConfigFolderPath = v; }, 10,
                     [](Window1&) { return Globals::m_ConfigFolderPath; }));
    r.push_back(boolean("Verbose", false, [](Window1&, bool v) { Globals::m_Verbose = v; }, 7,
                        [](Window1&) { return Globals::m_Verbose; }));
    // Rows stored by their controls carry step 0 as a mere filler, since ClosingRows leaves them
    // out before sorting.
    r.push_back(boolean("Network", false, [](Window1&, bool v) { Globals::m_Networked = v; }, 0,
                        [](Window1&) { return Globals::m_Networked; }, G::Control));
    r.push_back(text("NetworkIP", QString::fromLatin1(Window1::kDefaultNetworkIP),
                     [](Window1&, const QString& v) { Globals::m_IP = v; }, 0,
                     [](Window1&) { return Globals::m_IP; }, G::Control));
    r.push_back(number("NetworkPort", Window1::kDefaultNetworkPort,
                       [](Window1&, qint64 v) { Globals::m_PortNum = v; }, 0,
                       [](Window1&) { return Globals::m_PortNum; }, G::Control));
    r.push_back(number("Tab", 0, [](Window1&, qint64 v) { Globals::m_TabPanel = v; }, 8,
                       [](Window1&) { return Globals::m_TabPanel; }));
    // A box whose preference is false keeps its state as created.
    r.push_back(boolean("MCUChecked", false,
                        [](Window1& w, bool v) { if (v) w.MCUcheck->setChecked(true); }, 0,
                        [](Window1& w) { return w.MCUcheck->isChecked(); }, G::Control));
    r.push_back(boolean("DSP1Checked", false,
                        [](Window1& w, bool v) { if (v) w.DSP1check->setChecked(true); }, 0,
                        [](Window1& w) { return w.DSP1check->isChecked(); }, G::Control));
    r.push_back(boolean("AdvancedMode", false,
                        [](Window1&, bool v) { Globals::m_AdvancedMode = v; }, 13,
                        [](Window1&) { return Globals::m_AdvancedMode; }));
    r.push_back(boolean("TraceMode", false, [](Window1&, bool v) { Globals::m_TraceMode = v; },
                        14, [](Window1&) { return Globals::m_TraceMode; }));

    // Captions and commands of a family have separate steps, so all sixteen captions are stored
    // before the first command. Only these two families pass true and have their stored texts
    // checked.
    family(r, "Macro", "Button", 15, &Window1::mCommandMacroButtonText, true);
    family(r, "Macro", "Command", 16, &Window1::mCommandMacroCommandText, true);
    family(r, "CW", "Button", 17, &Window1::mCWmemoriesButtonText);
    family(r, "CW", "Command", 18, &Window1::mCWmemoriesCommandText);
    family(r, "RTTY", "Button", 19, &Window1::mRTTYmemoriesButtonText);
    family(r, "RTTY", "Command", 20, &Window1::mRTTYmemoriesCommandText);
    family(r, "PSK", "Button", 21, &Window1::mPSKmemoriesButtonText);
    family(r, "PSK", "Command", 22, &Window1::mPSKmemoriesCommandText);

    // Moving the left or top edge keeps the size, and setting width or height keeps the left or
    // top edge, so no row here undoes another.
    r.push_back(geometry("winLEFT", 3, [](const QRect& g) { return g.x(); },
                         [](QRect& g, int v) { g.moveLeft(v); }));
    r.push_back(geometry("winWIDTH", 4, [](const QRect& g) { return g.width(); },
                         [](QRect& g, int v) { g.setWidth(v); }));
    r.push_back(geometry("winTOP", 5, [](const QRect& g) { return g.y(); },
                         [](QRect& g, int v) { g.moveTop(v); }));
    r.push_back(geometry("winHEIGHT", 6, [](const QRect& g) { return g.height(); },
                         [](QRect& g, int v) { g.setHeight(v); }));

    r.push_back(number("DataMode", 0, [](Window1& w, qint64 v) { w.m_DataMode = int(v); }, 23,
                       [](Window1& w) { return qint64(w.m_DataMode); }));
    // Only the low 32 bits of the stored number count.
    r.push_back(number("IdleTimeout", 3000,
                       [](Window1&, qint64 v) { Terminal::m_dwIdleTimeout = quint32(v); }, 24,
                       [](Window1&) { return qint64(Terminal::m_dwIdleTimeout); }));
    r.push_back(text("TermStyle", "Regular",
                     [](Window1&, const QString& v) { Terminal::m_termStyle = v; }, 25,
                     [](Window1&) { return Terminal::m_termStyle; }));
    r.push_back(text("TermFont", "System",
                     [](Window1& w, const QString& v) {
                         // Starting from the present font and changing only the family keeps the
                         // size and style it already has.
                         QFont f = w.OutputText->font();
                         f.setFamily(v);
                         w.OutputText->setFont(f);
                         // The input field takes the output field's whole font, so the two look
                         // alike after either font row is read.
                         w.InputText->setFont(w.OutputText->font());
                     },
                     26, [](Window1& w) { return w.OutputText->font().family(); }));
    r.push_back(number("TermSize", 13,
                       [](Window1& w, qint64 v) {
                           // A font needs a size above zero, so zero or less leaves the present
                           // one. This also covers a font sized in pixels: its point size reads as
                           // -1, is stored as -1 and is ignored at the next opening.
                           if (v > 0) {
                               QFont f = w.OutputText->font();
                               f.setPointSizeF(double(v));
                               w.OutputText->setFont(f);
                           }
                           w.InputText->setFont(w.OutputText->font());
                       },
                       27, [](Window1& w) {
                           // Truncated toward zero: 10.5 is stored as 10.
                           return qint64(w.OutputText->font().pointSizeF());
                       }));

    Row port = number("Port", 0, nullptr, 11, [](Window1& w) { return qint64(w.m_Port); });
    // The flag is what protects this row. number() wraps the null reader in a lambda, so row.read
    // is not empty and the second test in ReadRow would let it through; calling it would then
    // throw.
    port.readAtOpening = false; // stored for the record, never read back
    r.push_back(port);
    return r;
}
} // namespace

const std::vector<Row>& Rows()
{
    // Built on the first call and never changed afterwards, so the row pointers handed out by
    // ClosingRows and Find stay valid until the program ends.
    static const std::vector<Row> rows = build();
    return rows;
}

std::vector<const Row*> ClosingRows()
{
    std::vector<const Row*> out;
    for (const Row& row : Rows())
        if (row.storedBy == StoredBy::Closing)
            out.push_back(&row);
    // The sort must be stable: the sixteen rows of a macro family share one step and would
    // otherwise lose their order from 1 to 16.
    std::stable_sort(out.begin(), out.end(),
                     [](const Row* a, const Row* b) { return a->closeStep < b->closeStep; });
    return out;
}

const Row* Find(const QString& key)
{
    // Case is ignored, so "portfield" finds PortField. A key that matches no row gives null, which
    // the caller has to test for.
    for (const Row& row : Rows())
        if (row.key.compare(key, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

void ReadRow(Window1& w, const Row& row)
{
    if (!row.readAtOpening || !row.read)
        return;
    // Worked out before the store is asked, because the getter needs it as the fallback for a
    // missing key.
    const QVariant def = row.defaultValue(w);
    QVariant v;
    // The getter chosen here must agree with the conversion in the row's reader; the builders
    // ensure this by setting the type and the conversion together.
    switch (row.type) {
    case Type::Text: v = MOSSEasyPrefs::GetPrefString(row.key, def.toString()); break;
    case Type::Number: v = MOSSEasyPrefs::GetPrefNumber(row.key, def.toLongLong()); break;
    case Type::Boolean: v = MOSSEasyPrefs::GetPrefBoolean(row.key, def.toBool()); break;
    }
    // The reader runs even when the default was used, which the macro lists rely on to receive an
    // entry for every key.
    row.read(w, v);
}

// Neither storedBy nor readAtOpening is looked at, so a control can store its own row through here
// and Port is written although it is not read. The value is written even when it equals the
// default.
void StoreRow(Window1& w, const Row& row)
{
    const QVariant v = row.value(w);
    switch (row.type) {
    case Type::Text: MOSSEasyPrefs::SetPrefString(row.key, v.toString()); break;
    case Type::Number: MOSSEasyPrefs::SetPrefNumber(row.key, v.toLongLong()); break;
    case Type::Boolean: MOSSEasyPrefs::SetPrefBoolean(row.key, v.toBool()); break;
    }
}

} // namespace MainWindowSettings
