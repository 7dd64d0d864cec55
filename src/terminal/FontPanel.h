// The "Font" window: font, style and size of the Terminal page's two text
// areas, chosen from three lists and previewed on a sample. It opens on the
// output area's font; OK gives the sample's font to both areas and keeps
// its style in Terminal::m_termStyle (saved as "TermStyle"); Cancel and the
// close box change nothing; Default puts the sample back to "System", 13,
// regular. The options window (termOptionsWin) shows it within itself;
// one instance at a time, ended by closing.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class FontPanel : public QDialog {
public:
    // The open window, or a new one (built hidden, opened, then shown)
    // within parent.
    static FontPanel* Show(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input);
    static FontPanel* existing();

    QListWidget* FontList = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* SampleField = nullptr;
    QListWidget* StyleList = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* SizeList = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* PushButton1 = nullptr; // "OK"
    QPushButton* PushButton2 = nullptr; // "Cancel"
    QPushButton* PushButton3 = nullptr; // "Default"

    void Event_Open();
    bool FontList_CellClick(int row, int column, int x, int y);
    bool StyleList_CellClick(int row, int column, int x, int y);
    bool SizeList_CellClick(int row, int column, int x, int y);
    void PushButton1_Action(); // OK
    void PushButton2_Action(); // Cancel
    void PushButton3_Action(); // Default

    // The sample's choice: font name, size (0: the default size), style.
    QString sampleFont() const;
    double sampleSize() const;
    bool sampleBold() const;
    bool sampleItalic() const;

    // "Regular", "Bold", "Italic" or "Bold Italic".
    static QString StyleName(bool bold, bool italic);
    // An area's text size: its point size, 0 when it has the default size.
    static double TextSize(const QFont& font);
    // The installed fonts the list offers after "System" (tests set their own).
    static QStringList InstalledFonts();
    static void setInstalledFontsForTests(const QStringList* fonts);

    static constexpr int kWidth = 465;
    static constexpr int kHeight = 299;

protected:
    void reject() override; // Escape: Cancel
    void closeEvent(QCloseEvent* event) override; // the close box: Cancel

private:
    FontPanel(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input);
    void Layout();
    void CreateControls();
    // Selects every row whose text is text (case ignored; the last one
    // stays selected) and, when scroll, shows it third from the top.
    static void selectByText(QListWidget* list, const QString& text, bool scroll);
    void setSample(const QString& family, double size, bool bold, bool italic);
    QPlainTextEdit* m_output;
    QPlainTextEdit* m_input;
};
