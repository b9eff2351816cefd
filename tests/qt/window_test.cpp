// The real window on a real X display: built as the description says
// (caption, client size, frame, position, captions, rectangles, fonts,
// alignment, enabled states, tab order, icon), and its text boxes as the
// logic needs them (no length limit of their own, nested writes).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/form1_window.h"
#include "window/texts.h"
#include "window/window_description.h"

namespace {

using tippomat::ControlDescription;
using tippomat::ControlFont;
using tippomat::ControlId;
using tippomat::ControlKind;
using tippomat::form1Description;
using tippomat::twipsToPixels;
using tippomat::qt::Form1Window;

QString q(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

int dpi() { return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()); }

QRect pixels(const ControlDescription& c) {
    return {twipsToPixels(c.twips.left, dpi()), twipsToPixels(c.twips.top, dpi()),
            twipsToPixels(c.twips.width, dpi()), twipsToPixels(c.twips.height, dpi())};
}

QString textOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
    return {};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    Form1Window window;
};

TEST_F(WindowTest, FrameCaptionSizeAndPlaceFollowTheDescription) {
    const auto& d = form1Description();
    EXPECT_EQ(dpi(), 96);
    EXPECT_EQ(window.windowTitle(), q(d.caption));
    const QSize client(twipsToPixels(d.clientWidthTwips, dpi()),
                       twipsToPixels(d.clientHeightTwips, dpi()));
    EXPECT_EQ(client, QSize(384, 163));
    EXPECT_EQ(window.size(), client);
    EXPECT_EQ(window.minimumSize(), client);  // fixed: the window manager offers no resizing
    EXPECT_EQ(window.maximumSize(), client);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    // Centred on the screen (no window manager, so no frame): where the X
    // window really is.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect onScreen = window.windowHandle()->geometry();
    EXPECT_EQ(onScreen.size(), client);
    EXPECT_LE(std::abs(onScreen.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(onScreen.center().y() - screen.center().y()), 1);
}

TEST_F(WindowTest, EveryControlHasItsKindTextRectangleFontAndState) {
    const auto& d = form1Description();
    QString preferred;
    for (const QString& family : Form1Window::textFontFamilies()) {
        if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
            preferred = family;
            break;
        }
    }
    ASSERT_FALSE(preferred.isEmpty());
    for (const ControlDescription& c : d.controls) {
        SCOPED_TRACE(std::string(c.name));
        QWidget* w = window.control(c.id);
        if (c.kind == ControlKind::Timer) {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName().toStdString(), std::string(c.name));
        switch (c.kind) {
            case ControlKind::Label: {
                auto* label = qobject_cast<QLabel*>(w);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask,
                          c.centred ? Qt::AlignHCenter : Qt::AlignLeft);
                EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
                break;
            }
            case ControlKind::TextBox: {
                auto* edit = qobject_cast<QLineEdit*>(w);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask,
                          c.centred ? Qt::AlignHCenter : Qt::AlignLeft);
                EXPECT_FALSE(edit->isReadOnly());
                break;
            }
            case ControlKind::Button:
                EXPECT_NE(qobject_cast<QPushButton*>(w), nullptr);
                break;
            case ControlKind::Timer:
                break;
        }
        EXPECT_EQ(textOf(w), q(c.text));
        EXPECT_EQ(w->geometry(), pixels(c));
        EXPECT_EQ(w->isEnabled(), c.enabled);
        EXPECT_TRUE(w->isVisible());
        const QFontInfo info(w->font());
        if (c.font == ControlFont::Text) {
            // The designed face where it is installed, else the closest
            // installed one from the list, never a generic default.
            EXPECT_EQ(info.family(), preferred);
            EXPECT_DOUBLE_EQ(w->font().pointSizeF(), d.textFont.points);
            EXPECT_EQ(info.weight(), d.textFont.weight);
            EXPECT_EQ(info.italic(), d.textFont.italic);
            EXPECT_FALSE(w->font().underline());
            EXPECT_FALSE(w->font().strikeOut());
        } else {
            EXPECT_EQ(w->font(), QApplication::font(w));
        }
    }
}

// The window assembled as the description says: its controls created in the
// creation order, the first focus where it puts it, Tab and Shift+Tab walking
// its tab order past a disabled button (the Windows inspector checks the
// same facts on the Win32 window).
TEST_F(WindowTest, CreationOrderFirstFocusAndTabOrderFollowTheDescription) {
    using tippomat::controlDescription;
    std::vector<std::string> created;
    for (QObject* child : window.children()) {
        if (child->isWidgetType() && !child->objectName().isEmpty()) {
            created.push_back(child->objectName().toStdString());
        }
    }
    std::vector<std::string> expectedCreated;
    for (const ControlId id : tippomat::creationOrder())
        expectedCreated.emplace_back(controlDescription(id).name);
    EXPECT_EQ(created, expectedCreated);

    EXPECT_EQ(QApplication::focusWidget(), window.control(tippomat::firstFocus()));

    // Presses the key `steps` times and names the focused control after each.
    const auto walk = [](Qt::KeyboardModifiers modifiers, std::size_t steps) {
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen.push_back(QApplication::focusWidget()->objectName().toStdString());
        }
        return seen;
    };
    const auto enabledStops = [this] {
        std::vector<std::string> names;
        for (const ControlId id : tippomat::tabOrder()) {
            if (window.control(id)->isEnabled()) names.emplace_back(controlDescription(id).name);
        }
        return names;
    };
    // From the first stop forward: the others in order, then the first
    // again; backward: all of them in reverse, ending at the first.
    const auto cycle = [](std::vector<std::string> names, bool backwards) {
        if (backwards) {
            std::reverse(names.begin(), names.end());
        } else {
            std::rotate(names.begin(), names.begin() + 1, names.end());
        }
        return names;
    };

    std::vector<std::string> order = enabledStops();
    ASSERT_EQ(order.size(), tippomat::tabOrder().size() - 1);  // Command2 is disabled
    window.control(tippomat::tabOrder().front())->setFocus();
    EXPECT_EQ(walk(Qt::NoModifier, order.size()), cycle(order, false));
    EXPECT_EQ(walk(Qt::ShiftModifier, order.size()), cycle(order, true));

    // Once a key is chosen the start button joins the tab order in its place.
    QTest::mouseClick(window.control(ControlId::Command1), Qt::LeftButton);
    QTest::keyClick(window.control(ControlId::Command1), Qt::Key_A);
    ASSERT_TRUE(window.control(ControlId::Command2)->isEnabled());
    order = enabledStops();
    ASSERT_EQ(order.size(), tippomat::tabOrder().size());
    window.control(tippomat::tabOrder().front())->setFocus();
    EXPECT_EQ(walk(Qt::NoModifier, order.size()), cycle(order, false));
    EXPECT_EQ(walk(Qt::ShiftModifier, order.size()), cycle(order, true));
}

TEST_F(WindowTest, KeyPreviewSeesEachCharacterOnceBeforeTheFocusedField) {
    auto* text1 = static_cast<QLineEdit*>(window.control(ControlId::Text1));
    auto* label1 = static_cast<QLabel*>(window.control(ControlId::Label1));
    QTest::mouseClick(window.control(ControlId::Command1), Qt::LeftButton);
    EXPECT_EQ(label1->text(), q(tippomat::texts::kKeyPrompt));
    text1->setFocus();
    text1->end(false);
    // Not a letter or digit: passes through the preview without a capture,
    // and the field's trimming then removes it.
    QTest::keyClick(text1, Qt::Key_Colon, Qt::ShiftModifier);
    EXPECT_EQ(label1->text(), q(tippomat::texts::kKeyPrompt));
    QTest::keyClick(text1, Qt::Key_5);
    EXPECT_EQ(label1->text(), QStringLiteral("'5'"));
    EXPECT_EQ(text1->text(), QStringLiteral("15"));
    EXPECT_EQ(window.form().key(), u"5");
}

TEST_F(WindowTest, KeyPreviewPassesNoCharacterWithCtrlAltOrSuperHeld) {
    auto* label1 = static_cast<QLabel*>(window.control(ControlId::Label1));
    QWidget* command1 = window.control(ControlId::Command1);
    QTest::mouseClick(command1, Qt::LeftButton);
    // Shortcuts, whatever text the key event carries.
    for (const Qt::KeyboardModifiers held :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::MetaModifier), Qt::ControlModifier | Qt::AltModifier,
          Qt::AltModifier | Qt::ShiftModifier}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, held, QStringLiteral("q"));
        QApplication::sendEvent(command1, &press);
        EXPECT_EQ(label1->text(), q(tippomat::texts::kKeyPrompt)) << held.toInt();
    }
    // AltGr (the group switch on X11) and Shift pick characters: they count.
    QKeyEvent altGr(QEvent::KeyPress, Qt::Key_1, Qt::GroupSwitchModifier, QStringLiteral("1"));
    QApplication::sendEvent(command1, &altGr);
    EXPECT_EQ(label1->text(), QStringLiteral("'1'"));
    QTest::mouseClick(command1, Qt::LeftButton);
    QKeyEvent shifted(QEvent::KeyPress, Qt::Key_Q, Qt::ShiftModifier, QStringLiteral("Q"));
    QApplication::sendEvent(command1, &shifted);
    EXPECT_EQ(window.form().key(), u"Q");
}

TEST_F(WindowTest, TextBoxesHoldLongTextsAndTrimInNestedWrites) {
    auto* text1 = static_cast<QLineEdit*>(window.control(ControlId::Text1));
    // A number of 100,000 characters (its value stays within the double range).
    const QString digits = QStringLiteral("0.") + QString(99998, QLatin1Char('7'));
    text1->setText(digits);
    EXPECT_EQ(text1->text().size(), digits.size());
    text1->setText(QStringLiteral("12x"));  // the change handler writes "12" inside this write
    EXPECT_EQ(text1->text(), QStringLiteral("12"));
    text1->setText(QString(50000, QLatin1Char('x')));
    EXPECT_EQ(text1->text(), QString());
}

TEST_F(WindowTest, TheWindowCarriesTheKeycapIcon) {
    const QIcon icon = window.windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_TRUE(icon.availableSizes().contains(QSize(320, 320)));
    // Pixel for pixel the committed PNG, though the program reads no file.
    const QImage png(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../assets/icon/tippomat.png"));
    ASSERT_EQ(png.size(), QSize(320, 320));
    EXPECT_EQ(icon.pixmap(QSize(320, 320)).toImage().convertToFormat(QImage::Format_RGB32),
              png.convertToFormat(QImage::Format_RGB32));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
