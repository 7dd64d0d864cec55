#include "terminal/CommandTesterPage.h"

#include "app/core/Globals.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "terminal/TextAreas.h"
#include "app/TextAreaMenu.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QString kLineEnd = QStringLiteral("\n");

bool isMain()
{
    return Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0;
}
} // namespace

CommandTesterPage::CommandTesterPage(const CommandTesterPageControls& controls)
    : CommandTesterPageControls(controls)
{
}

void CommandTesterPage::echo(const QString& text, bool greenLineEnd)
{
    QTextCursor c = TesterTermField->textCursor();
    if (greenLineEnd) {
        c.insertText(kLineEnd + text, TextAreas::Format(Terminal::kEchoGreen));
    } else {
        c.insertText(kLineEnd); // in the colour found at the insertion point
        c.insertText(text, TextAreas::Format(Terminal::kEchoGreen));
    }
    TesterTermField->setTextCursor(c);
    TextAreas::ScrollToEnd(TesterTermField);
}

bool CommandTesterPage::TesterField_KeyDown(const QString& key)
{
    const bool enter = key == QString(QChar(3));
    if (key != QLatin1String(";") && key != QLatin1String("\r") && !enter)
        return false;
    // Another operation is talking to the radio: the command waits in the
    // field for the next try.
    if (RadioBusy::isBusy()) {
        QApplication::beep();
        return true;
    }
    // Enter acts as Return: it is shown as a line end and never written.
    const QString shownKey = enter ? QStringLiteral("\r") : key;
    const QString command = TesterField->text();
    echo(command + shownKey, true);
    QString written = command + key;
    written.remove(QChar(3));
    DataIO1->Write(written.trimmed().toLatin1());
    TesterField->clear();
    return true;
}

void CommandTesterPage::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }

void CommandTesterPage::ProcessCommandMacro(int index)
{
    if (RadioBusy::isBusy()) {
        QApplication::beep();
        return;
    }
    const QString command = mCommandMacroCommandText->value(index);
    echo(command, false);
    DataIO1->Write(command.toLatin1());
}

void CommandTesterPage::ClearTextButton_Action() { TesterTermField->clear(); }

bool CommandTesterPage::TesterTermField_KeyDown(const QString& key, bool control)
{
    if (!control)
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        TesterTermField->selectAll();
    } else if (k == QLatin1String("c")) {
        QGuiApplication::clipboard()->setText(TextAreas::SelectedText(TesterTermField));
    } else if (k == QLatin1String("x")) {
        QGuiApplication::clipboard()->setText(TextAreas::SelectedText(TesterTermField));
        TextAreas::ReplaceSelection(TesterTermField, QString());
    } else if (k == QLatin1String("v")) {
        TextAreas::ReplaceSelection(TesterTermField, QGuiApplication::clipboard()->text());
    }
    return true;
}

bool CommandTesterPage::TesterTermField_MouseDown(int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    TextAreaMenu::Run(TesterTermField, QCursor::pos(), window);
    return true;
}

void CommandTesterPage::PageShown()
{
    const bool main = isMain();
    for (QPushButton* b : CommandMacroButton)
        b->setEnabled(main);
    if (main)
        TesterField->setFocus();
}

void CommandTesterPage::ShowReceived(const std::function<QByteArray()>& readAll)
{
    // A range the user selected turns black; with none, so does what is put
    // in at the insertion point next.
    QTextCursor selection = TesterTermField->textCursor();
    if (selection.hasSelection())
        selection.mergeCharFormat(TextAreas::Format(Terminal::kBlack));
    else
        TesterTermField->mergeCurrentCharFormat(TextAreas::Format(Terminal::kBlack));

    const QString visible = Terminal::Visible(readAll());
    if (visible.isEmpty())
        return;
    // Output that no command of ours comes between (the radio reporting on
    // its own) would grow one line for ever, and the area lays a line out
    // again whole at every append: a long line ends after a reply's ";".
    QTextDocument* doc = TesterTermField->document();
    int lineLength = doc->lastBlock().length() - 1;
    QString shown;
    shown.reserve(visible.size() + 1);
    for (QChar c : visible) {
        shown += c;
        ++lineLength;
        if (c == QLatin1Char(';') && lineLength >= kLongestLine) {
            shown += QChar::ParagraphSeparator;
            lineLength = 0;
        }
    }
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(shown, TextAreas::Format(Terminal::kBlack));
}
