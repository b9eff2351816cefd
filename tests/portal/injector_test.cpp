// The portal injector's answers to a desktop that cannot or will not let it
// type, against the portal stand-in on a private session bus (the test runs
// under dbus-run-session): no portal at all, the user refusing, a portal
// with no compositor behind it. The stand-in answers each request before its
// call returns, so these pass only when the Response is subscribed first.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <string>

#include "runtime/portal/remote_desktop_injector.h"

namespace {

using tippomat::portal::RemoteDesktopInjector;

bool portalOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop"));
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
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    [[nodiscard]] QString logPath() const { return dir_.filePath(QStringLiteral("portal.log")); }
    // How many calls of this method the stand-in saw.
    [[nodiscard]] int calls(const QString& method) const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) {
            return -1;
        }
        int n = 0;
        while (!log.atEnd()) {
            const QList<QByteArray> fields = log.readLine().split(' ');
            n += fields.size() > 1 && fields[1] == method.toUtf8() ? 1 : 0;
        }
        return n;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

bool contains(const std::u16string& text, std::u16string_view part) {
    return text.find(part) != std::u16string::npos;
}

TEST(RemoteDesktopInjector, WithoutAPortalSaysWhatToInstall) {
    ASSERT_FALSE(portalOnBus());
    EXPECT_FALSE(RemoteDesktopInjector::offered());
    RemoteDesktopInjector keys{[](std::u16string) { ADD_FAILURE() << "no session to lose"; }};
    const std::u16string problem = keys.open().problem;
    EXPECT_TRUE(contains(problem, u"org.freedesktop.portal.RemoteDesktop"));
    EXPECT_TRUE(contains(problem, u"xdg-desktop-portal-gnome"));
    EXPECT_FALSE(keys.type(u"a").empty());
}

struct Refusal {
    const char* name;
    QStringList options;
    std::u16string_view says;
};

class RemoteDesktopRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RemoteDesktopRefusal, TypesNothingAndAsksAgainAtTheNextOpen) {
    const StandIn portal(GetParam().options);
    ASSERT_TRUE(portalOnBus());
    EXPECT_TRUE(RemoteDesktopInjector::offered());
    RemoteDesktopInjector keys{[](std::u16string) { ADD_FAILURE() << "no session to lose"; }};
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const std::u16string problem = keys.open().problem;
        EXPECT_TRUE(contains(problem, GetParam().says)) << "attempt " << attempt;
        EXPECT_TRUE(contains(problem, u"erneut auf „Start“ klicken")) << "attempt " << attempt;
        EXPECT_FALSE(keys.type(u"a").empty());
        EXPECT_EQ(portal.calls(QStringLiteral("Start")), attempt);
    }
    EXPECT_EQ(portal.calls(QStringLiteral("NotifyKeyboardKeysym")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Portal, RemoteDesktopRefusal,
    testing::Values(Refusal{"UserCancels", {QStringLiteral("--refuse")}, u"nicht erlaubt"},
                    Refusal{"NoCompositorBehind", {}, u"nicht einrichten"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
