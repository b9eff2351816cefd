// The portal injector against the portal stand-in on a private session bus
// (the test runs under dbus-run-session): it asks without blocking, its
// answer comes through the event loop, a withdrawn question is never
// answered, a desktop that does not answer is given up after a few seconds,
// the user's answer counts whatever order the portal's signals come in, an
// error reply to a key ends the session on both sides, and a key stays down
// from press() to release(). The stand-in answers quick requests before
// their call returns, so these pass only when the Response is subscribed
// first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/portal/remote_desktop_injector.h"
#include "window/texts.h"

namespace {

using namespace std::chrono_literals;
using tippomat::KeyInjector;
using tippomat::portal::RemoteDesktopInjector;
namespace texts = tippomat::texts;
using State = KeyInjector::Opening::State;

bool portalOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop"));
}

// Runs the event loop until `done` holds or `limit` has passed; says whether
// it holds.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void spinFor(std::chrono::milliseconds time) {
    spinUntil([] { return false; }, time);
}

// The stand-in portal, for the life of the object.
class StandIn {
public:
    explicit StandIn(const QStringList& options) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(TIPPOMAT_PORTAL_STAND_IN),
                       QStringList{QStringLiteral("--log"), logPath()} + options);
        for (int i = 0; i < 200 && !portalOnBus(); ++i) {
            QThread::msleep(50);
        }
    }
    ~StandIn() {
        process_.terminate();
        process_.waitForFinished(5000);
        // The next test's stand-in takes the name.
        for (int i = 0; i < 100 && portalOnBus(); ++i) {
            QThread::msleep(20);
        }
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    [[nodiscard]] QString logPath() const { return dir_.filePath(QStringLiteral("portal.log")); }

    // The log's entries, "<what> <details>" each, in order.
    [[nodiscard]] std::vector<std::string> entries() const {
        std::vector<std::string> lines;
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) {
            return lines;
        }
        while (!log.atEnd()) {
            const QByteArray line = log.readLine().trimmed();
            const qsizetype space = line.indexOf(' ');
            lines.push_back((space < 0 ? QByteArray() : line.mid(space + 1)).toStdString());
        }
        return lines;
    }
    // How many entries of this kind (the first word) the log has.
    [[nodiscard]] int count(const std::string& what) const {
        int n = 0;
        for (const std::string& line : entries()) {
            n += line == what || line.rfind(what + ' ', 0) == 0 ? 1 : 0;
        }
        return n;
    }
    // The kinds of the entries, keys shown with their keysym and state
    // ("key 0x61 1"), calls of no interest left out.
    [[nodiscard]] std::vector<std::string> story() const {
        std::vector<std::string> told;
        for (const std::string& line : entries()) {
            const std::string what = line.substr(0, line.find(' '));
            if (what == "NotifyKeyboardKeysym") {
                const std::string rest = line.substr(line.find(' ') + 1);  // handle keysym state
                told.push_back("key " + rest.substr(rest.find(' ') + 1));
            } else if (what == "request-close" || what == "session-close" || what == "granted" ||
                       what == "refused" || what == "withdrawn-answer" || what == "key-failed") {
                told.push_back(what);
            }
        }
        return told;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// An injector whose answers and losses are collected.
struct Keys {
    explicit Keys(bool withFallback = false)
        : injector([this](std::u16string why) { lost.push_back(std::move(why)); },
                   withFallback ? RemoteDesktopInjector::Unavailable([this] { ++unavailable; })
                                : RemoteDesktopInjector::Unavailable()) {
        injector.onAnswer = [this](std::u16string problem) {
            answers.push_back(std::move(problem));
        };
    }
    // open(), which must ask, then the answer.
    std::optional<std::u16string> ask(std::chrono::milliseconds limit = 10s) {
        const std::size_t before = answers.size();
        const KeyInjector::Opening opening = injector.open();
        EXPECT_EQ(opening.state, State::Asking);
        EXPECT_EQ(answers.size(), before) << "the answer comes later, through the event loop";
        if (!spinUntil([&] { return answers.size() > before; }, limit)) {
            return std::nullopt;
        }
        return answers.back();
    }

    RemoteDesktopInjector injector;
    std::vector<std::u16string> answers;
    std::vector<std::u16string> lost;
    int unavailable = 0;
};

TEST(RemoteDesktopInjector, WithoutAPortalSaysWhatToInstall) {
    ASSERT_FALSE(portalOnBus());
    Keys keys;
    const std::optional<std::u16string> problem = keys.ask();
    ASSERT_TRUE(problem.has_value());
    // What the bus said about the missing portal follows the message.
    EXPECT_TRUE(problem->starts_with(texts::portalMissing({})))
        << std::string(problem->begin(), problem->end());
    EXPECT_FALSE(keys.injector.type(u"a").empty());
    EXPECT_TRUE(keys.lost.empty());
}

TEST(RemoteDesktopInjector, WithoutAPortalLeavesTheKeysToAnotherPath) {
    ASSERT_FALSE(portalOnBus());
    Keys keys{true};
    EXPECT_EQ(keys.injector.open().state, State::Asking);
    EXPECT_TRUE(spinUntil([&] { return keys.unavailable > 0; }, 10s));
    spinFor(200ms);
    EXPECT_EQ(keys.unavailable, 1);
    EXPECT_TRUE(keys.answers.empty()) << "the other path answers instead";
}

struct Refusal {
    const char* name;
    QStringList options;
    std::u16string message;  // what the user is told, what the desktop said aside
};

class RemoteDesktopRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RemoteDesktopRefusal, TypesNothingAndAsksAgainAtTheNextOpen) {
    const StandIn portal(GetParam().options);
    ASSERT_TRUE(portalOnBus());
    Keys keys{true};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const std::optional<std::u16string> problem = keys.ask();
        ASSERT_TRUE(problem.has_value()) << "attempt " << attempt;
        EXPECT_TRUE(problem->starts_with(GetParam().message)) << "attempt " << attempt;
        EXPECT_FALSE(keys.injector.type(u"a").empty());
        EXPECT_EQ(portal.count("Start"), attempt);
    }
    EXPECT_EQ(portal.count("NotifyKeyboardKeysym"), 0);
    EXPECT_EQ(keys.unavailable, 0);
    EXPECT_TRUE(keys.lost.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Portal, RemoteDesktopRefusal,
    testing::Values(Refusal{"UserCancels", {QStringLiteral("--refuse")}, texts::portalRefused()},
                    // GNOME's Cancel may send the session's Closed before the
                    // Response: still the user's refusal.
                    Refusal{"UserCancelsClosedFirst",
                            {QStringLiteral("--refuse"), QStringLiteral("--closed-first")},
                            texts::portalRefused()},
                    Refusal{"NoCompositorBehind", {}, texts::portalFailed({})}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// A desktop that takes the call and never answers: after a few seconds the
// path cannot type, and what was asked is withdrawn.
struct Silence {
    const char* name;
    QStringList options;
    bool sessionAsked;  // a session was asked for before the silence
};

class RemoteDesktopSilence : public testing::TestWithParam<Silence> {};

TEST_P(RemoteDesktopSilence, IsGivenUpAfterAFewSeconds) {
    const StandIn portal(GetParam().options);
    ASSERT_TRUE(portalOnBus());
    Keys keys{true};
    QElapsedTimer clock;
    clock.start();
    const std::optional<std::u16string> problem = keys.ask(20s);
    ASSERT_TRUE(problem.has_value());
    EXPECT_LT(clock.elapsed(), 12'000);
    EXPECT_EQ(*problem, texts::portalTimedOut());
    EXPECT_EQ(keys.unavailable, 0);
    if (GetParam().sessionAsked) {
        EXPECT_TRUE(spinUntil([&] { return portal.count("session-close") == 1; }, 2s));
    }
    EXPECT_FALSE(keys.injector.type(u"a").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Portal, RemoteDesktopSilence,
    testing::Values(
        Silence{"NoPropertyRead", {QStringLiteral("--hang"), QStringLiteral("Get")}, false},
        Silence{"NoCreateSessionReply",
                {QStringLiteral("--hang"), QStringLiteral("CreateSession"),
                 QStringLiteral("--mute"), QStringLiteral("CreateSession")},
                true},
        Silence{"NoCreateSessionResponse",
                {QStringLiteral("--mute"), QStringLiteral("CreateSession")},
                true},
        Silence{"NoSelectDevicesResponse",
                {QStringLiteral("--mute"), QStringLiteral("SelectDevices")},
                true},
        Silence{"NoStartReply",
                {QStringLiteral("--hang"), QStringLiteral("Start"),
                 QStringLiteral("--dialog-seconds"), QStringLiteral("60")},
                true}),
    [](const testing::TestParamInfo<Silence>& param) { return std::string(param.param.name); });

// The user reads the dialog for 4 s; the question is withdrawn before that.
TEST(RemoteDesktopInjector, AWithdrawnQuestionIsNeverAnsweredAndTheNextOneAsksAnew) {
    const StandIn portal({QStringLiteral("--dialog-seconds"), QStringLiteral("4"),
                          QStringLiteral("--keys-nowhere")});
    Keys keys{true};
    EXPECT_EQ(keys.injector.open().state, State::Asking);
    ASSERT_TRUE(spinUntil([&] { return portal.count("Start") == 1; }, 5s));
    keys.injector.withdraw();
    EXPECT_TRUE(spinUntil([&] { return portal.count("withdrawn-answer") == 1; }, 6s));
    spinFor(500ms);
    EXPECT_TRUE(keys.answers.empty()) << "withdrawn";
    EXPECT_EQ(portal.story(),
              (std::vector<std::string>{"request-close", "session-close", "withdrawn-answer"}));

    // A new question, answered: only its answer counts.
    const std::optional<std::u16string> problem = keys.ask(8s);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(*problem, u"");
    EXPECT_EQ(keys.answers.size(), 1U);
    EXPECT_EQ(portal.count("CreateSession"), 2);
    EXPECT_EQ(keys.injector.type(u"a"), u"");
    EXPECT_TRUE(spinUntil([&] { return portal.count("NotifyKeyboardKeysym") == 2; }, 2s));
}

// Withdrawn while the portal sets the session up: the session asked for is
// closed, and no timeout answers later.
TEST(RemoteDesktopInjector, AQuestionWithdrawnDuringTheSetUpClosesItsSession) {
    const StandIn portal({QStringLiteral("--mute"), QStringLiteral("SelectDevices")});
    Keys keys{true};
    EXPECT_EQ(keys.injector.open().state, State::Asking);
    ASSERT_TRUE(spinUntil([&] { return portal.count("muted") == 1; }, 5s));
    keys.injector.withdraw();
    EXPECT_TRUE(spinUntil([&] { return portal.count("session-close") == 1; }, 2s));
    EXPECT_EQ(portal.count("request-close"), 1);
    spinFor(7s);  // past the set-up's patience
    EXPECT_TRUE(keys.answers.empty());
    EXPECT_TRUE(keys.lost.empty());
}

// A key goes down with press() and up with release(); whatever is down when
// the injector goes comes up before the session is closed.
TEST(RemoteDesktopInjector, HoldsTheKeyFromPressToRelease) {
    const StandIn portal({QStringLiteral("--keys-nowhere")});
    {
        Keys keys{true};
        ASSERT_EQ(keys.ask(), std::optional<std::u16string>(u""));
        EXPECT_EQ(keys.injector.press(u"a"), u"");
        EXPECT_TRUE(spinUntil([&] { return portal.count("NotifyKeyboardKeysym") == 1; }, 2s));
        spinFor(300ms);
        EXPECT_EQ(portal.count("NotifyKeyboardKeysym"), 1) << "down until release()";
        EXPECT_EQ(keys.injector.release(), u"");
        EXPECT_EQ(keys.injector.release(), u"") << "nothing is down";
        EXPECT_EQ(keys.injector.press(u"Z"), u"");
        spinFor(100ms);
    }
    EXPECT_TRUE(spinUntil([&] { return portal.count("session-close") == 1; }, 2s));
    EXPECT_EQ(portal.story(),
              (std::vector<std::string>{"granted", "key 0x61 1", "key 0x61 0", "key 0x5a 1",
                                        "key 0x5a 0", "session-close"}));
}

// The portal refuses a key: the session is over on both sides, and the
// message says why; the next open() asks anew.
TEST(RemoteDesktopInjector, AKeyRefusedEndsTheSessionAndSaysSo) {
    const StandIn portal(
        {QStringLiteral("--keys-nowhere"), QStringLiteral("--fail-key"), QStringLiteral("3")});
    Keys keys{true};
    ASSERT_EQ(keys.ask(), std::optional<std::u16string>(u""));
    EXPECT_EQ(keys.injector.type(u"a"), u"");
    EXPECT_EQ(keys.injector.press(u"b"), u"");  // refused, which comes later
    ASSERT_TRUE(spinUntil([&] { return !keys.lost.empty(); }, 3s));
    const std::u16string why = keys.lost.front();
    EXPECT_EQ(why, texts::portalKeyRefused(u"The device is gone"));
    EXPECT_TRUE(spinUntil([&] { return portal.count("session-close") == 1; }, 2s));
    EXPECT_EQ(keys.injector.release(), u"");
    EXPECT_EQ(keys.injector.press(u"c"), why);
    spinFor(200ms);
    EXPECT_EQ(keys.lost.size(), 1U);
    EXPECT_EQ(portal.count("NotifyKeyboardKeysym"), 3);

    ASSERT_EQ(keys.ask(), std::optional<std::u16string>(u""));
    EXPECT_EQ(portal.count("CreateSession"), 2);
    EXPECT_EQ(keys.injector.type(u"d"), u"");
    spinFor(200ms);
    EXPECT_EQ(keys.lost.size(), 1U);
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
