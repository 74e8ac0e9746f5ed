// The standard message box and the error box as the user sees them.
#include "platform/SysUtils.h"
#include "qtplatform/Dialogs.h"
#include "qtplatform/Forms.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace lf {
namespace {

struct TSeen {
    std::string Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    std::vector<std::string> Buttons;
    std::string Default, Escape;
};

// Shows Show's box for real, reads it once it is up and then acts on it.
int Answer(const std::function<int()>& Show, TSeen& Seen, const std::function<void(QMessageBox*)>& Act)
{
    QTimer Poll;
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!Box || !Box->isVisible())
            return;
        Poll.stop();
        Seen.Title = Box->windowTitle().toStdString();
        Seen.Text = Box->text().toStdString();
        Seen.Icon = Box->icon();
        for (QAbstractButton* B : Box->buttons())
            Seen.Buttons.push_back(B->text().toStdString());
        if (Box->defaultButton())
            Seen.Default = Box->defaultButton()->text().toStdString();
        if (Box->escapeButton())
            Seen.Escape = Box->escapeButton()->text().toStdString();
        Act(Box);
    });
    Poll.start();
    return Show();
}

void PressEsc(QMessageBox* Box)
{
    QTest::keyClick(Box, Qt::Key_Escape);
}
void PressEnter(QMessageBox* Box)
{
    QTest::keyClick(Box->defaultButton(), Qt::Key_Return);
}

TEST(MessageBox, WarningWithYesNoCancel)
{
    TSeen Seen;
    const int R = Answer(
        [] {
            return MessageDlg(
                "File a.lkf already exists. Append?", TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel);
        },
        Seen, PressEsc);
    EXPECT_EQ(R, mrCancel);
    EXPECT_EQ(Seen.Title, "Warning");
    EXPECT_EQ(Seen.Text, "File a.lkf already exists. Append?");
    EXPECT_EQ(Seen.Icon, QMessageBox::Warning);
    std::sort(Seen.Buttons.begin(), Seen.Buttons.end());
    EXPECT_EQ(Seen.Buttons, (std::vector<std::string> {"&No", "&Yes", "Cancel"}));
    EXPECT_EQ(Seen.Default, "&Yes");
    EXPECT_EQ(Seen.Escape, "Cancel");
    TSeen Again;
    EXPECT_EQ(Answer([] { return MessageDlg("x", TMsgDlgType::mtWarning, mbYes | mbNo | mbCancel); }, Again,
                  PressEnter),
        mrYes);
}

TEST(MessageBox, ConfirmWithYesNoAnswersNoToEsc)
{
    TSeen Seen;
    const int R = Answer(
        [] {
            return MessageDlg(
                "Line one\r\n<b>http://h/</b>\r\nLine three?", TMsgDlgType::mtConfirmation, mbYes | mbNo);
        },
        Seen, PressEsc);
    EXPECT_EQ(R, mrNo);
    EXPECT_EQ(Seen.Title, "Confirm");
    EXPECT_EQ(Seen.Icon, QMessageBox::Question);
    // Line breaks stay breaks and markup stays text.
    EXPECT_EQ(Seen.Text, "Line one\n<b>http://h/</b>\nLine three?");
    EXPECT_EQ(Seen.Default, "&Yes");
    EXPECT_EQ(Seen.Escape, "&No");
}

TEST(MessageBox, OkOnlyIsDefaultAndEscape)
{
    const TMessageBox Box = StandardMessageBox("Fetchwell 2.41 not found", TMsgDlgType::mtWarning, mbOK);
    EXPECT_EQ(Box.Caption, "Warning");
    EXPECT_EQ(Box.DefaultResult, mrOk);
    EXPECT_EQ(Box.EscapeResult, mrOk);
    const TMessageBox Both = StandardMessageBox("x", TMsgDlgType::mtInformation, mbOK | mbCancel);
    EXPECT_EQ(Both.Caption, "Information");
    EXPECT_EQ(Both.DefaultResult, mrOk);
    EXPECT_EQ(Both.EscapeResult, mrCancel);
}

TEST(ErrorBox, TitleIconAndFullStop)
{
    ASSERT_NE(Application(), nullptr);
    TSeen Seen;
    Answer(
        [] {
            Guarded([] { throw Exception("Cannot create file /no/such/dir/a.lkf"); });
            return 0;
        },
        Seen, PressEnter);
    EXPECT_EQ(Seen.Title, "Linkfold");
    EXPECT_EQ(Seen.Text, "Cannot create file /no/such/dir/a.lkf.");
    EXPECT_EQ(Seen.Icon, QMessageBox::Critical);
    EXPECT_EQ(Seen.Buttons, (std::vector<std::string> {"OK"}));
}

TEST(ErrorBox, FullStopRule)
{
    struct TCase {
        std::string Message, Shown;
    };
    const TCase Cases[] = {
        {"Line too long on line 3", "Line too long on line 3."},
        {"Done.", "Done."},
        {"Why!", "Why!"}, // "!" sorts before "."
        {"List index out of bounds (5)", "List index out of bounds (5)"},
        {"Path/", "Path/."}, // "/" sorts after "."
        {"Ends in \xE9", "Ends in \xE9."}, // bytes from 128 up sort after "."
        {"", ""},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(ErrorBoxText(C.Message), C.Shown) << C.Message;
}

TEST(SaveDialog, TitleFilterAndDefaultExtension)
{
    const std::string Folder = QDir::tempPath().toStdString();
    struct TCase {
        std::string Title, ShownTitle, Typed, Chosen;
    };
    const TCase Cases[] = {
        {"", "Save As", "list", Folder + "/list.lkf"},
        {"Create Internet Shortcut", "Create Internet Shortcut", "keep.txt", Folder + "/keep.txt"},
    };
    for (const TCase& C : Cases) {
        TSaveDialog D;
        D.DefaultExt = "lkf";
        D.Filter = "Linkfold files (*.lkf)|*.lkf";
        D.Title = C.Title;
        std::string Title;
        QStringList Filters;
        QTimer Poll;
        Poll.setInterval(5);
        QObject::connect(&Poll, &QTimer::timeout, &Poll, [&] {
            auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!Dialog || !Dialog->isVisible())
                return;
            Poll.stop();
            Title = Dialog->windowTitle().toStdString();
            Filters = Dialog->nameFilters();
            Dialog->setDirectory(QString::fromStdString(Folder));
            Dialog->selectFile(QString::fromStdString(C.Typed));
            QMetaObject::invokeMethod(Dialog, "accept");
        });
        Poll.start();
        ASSERT_TRUE(D.Execute()) << C.Typed;
        EXPECT_EQ(Title, C.ShownTitle);
        EXPECT_EQ(Filters, QStringList {QStringLiteral("Linkfold files (*.lkf)")});
        EXPECT_EQ(D.FileName, C.Chosen);
    }
    TSaveDialog Pairs;
    Pairs.Filter = "Pages|*.htm;*.html|All files|*";
    EXPECT_EQ(Pairs.NameFilters(),
        (QStringList {QStringLiteral("Pages (*.htm *.html)"), QStringLiteral("All files (*)")}));
}

} // namespace
} // namespace lf
