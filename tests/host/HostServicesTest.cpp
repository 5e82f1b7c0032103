/*
 * Checks how host services are found through process-wide accessors, and how errors are reported.
 * The service tests go from nothing installed, through one FakeHost and a second nested in it,
 * back to nothing, so they depend on no earlier test leaving a service behind. The traceback tests
 * swap spdlog's default logger for one that writes to memory and read back what TracebackHandler
 * logged. Both groups change process-wide state and put it back before they end.
 */
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "host/AppDelegateBase.h"
#include "host/GameAppRuntime.h"
#include "host/MessageBoxLayer.h"
#include "host/PlazaController.h"
#include "host/RoomSession.h"
#include "host/Traceback.h"
#include "host/testing/FakeHost.h"

namespace {

using namespace host;

TEST(HostServices, AServiceAskedForBeforeItIsInstalledThrowsATypedError) {
    ASSERT_EQ(HostService<GameAppRuntime>::find(), nullptr);
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too: it must
    // name the accessor that was called.
    try {
        theGameAppRuntime();
        FAIL() << "no throw";
    } catch (const HostNotInstalled& e) {
        EXPECT_NE(std::string(e.what()).find("theGameAppRuntime"), std::string::npos);
    }
    EXPECT_THROW(AppDelegateBase::getInstance(), HostNotInstalled);
    EXPECT_THROW(thePlazaController(), HostNotInstalled);
}

TEST(HostServices, AFakeHostIsTheProcessHostWhileItLivesAndNestedOnesRestoreTheOuter) {
    {
        fake::FakeHost outer;
        EXPECT_EQ(&theGameAppRuntime(), &outer.runtime);
        EXPECT_EQ(theGameAppRuntime().GetRoomSession(), &outer.session);
        {
            fake::FakeHost inner;
            EXPECT_EQ(&theGameAppRuntime(), &inner.runtime);
            theGameAppRuntime().Exit();
            MessageBoxLayer::show("inner");
            thePlazaController().tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
            EXPECT_EQ(inner.runtime.exits, 1);
            EXPECT_EQ(inner.messageBoxes.texts(), std::vector<std::string>{"inner"});
            ASSERT_EQ(inner.plaza.requests.size(), 1u);
            EXPECT_EQ(inner.plaza.requests[0].options, "QingLongTimes=20");
        }
        // The inner host was destroyed at the closing brace, so the same accessor now gives the
        // outer one again.
        EXPECT_EQ(&theGameAppRuntime(), &outer.runtime);
        EXPECT_EQ(&AppDelegateBase::getInstance(), &outer.appDelegate);
        // Exit was called while the inner host was in force, so the outer count must not have
        // moved.
        EXPECT_EQ(outer.runtime.exits, 0);
        outer.appDelegate.batteryLevel = 37;
        EXPECT_EQ(AppDelegateBase::getInstance().getBatteryLevel(), 37);
    }
    EXPECT_EQ(HostService<GameAppRuntime>::find(), nullptr);
    EXPECT_EQ(HostService<MessageBoxPresenter>::find(), nullptr);
}

class TracebackTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        // The old logger is saved before it is replaced; TearDown needs it to restore logging for
        // later tests.
        previous = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("traceback-test", sink));
    }
    void TearDown() override { spdlog::set_default_logger(previous); }

    std::string logged() const {
        std::string all;
        for (const auto& line : sink->last_formatted()) all += line;
        return all;
    }

    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    std::shared_ptr<spdlog::logger> previous;
};

TEST_F(TracebackTest, TheDefaultReportLogsTheErrorWithTheStack) {
    TracebackHandler("packet read of 2 bytes at offset 0 passes the end");
    const std::string out = logged();
    EXPECT_NE(out.find("[error]"), std::string::npos) << out;
    EXPECT_NE(out.find("packet read of 2 bytes at offset 0 passes the end"), std::string::npos);
    const auto stack = out.find("stack traceback:\n");
    ASSERT_NE(stack, std::string::npos);
    // "stack traceback:\n" is 17 characters, so this compares the first two characters of the line
    // after it, the indent of the first frame.
    EXPECT_EQ(out.compare(stack + 17, 2, "  "), 0) << "at least one frame follows: " << out;
    // The frames are named, demangled: the reporter's own caller is there by name.
    EXPECT_NE(out.find("host::TracebackHandler(", stack), std::string::npos) << out;
}

TEST_F(TracebackTest, AnInstalledReporterReplacesTheDefaultUntilRemoved) {
    std::vector<std::string> reports;
    // The reporter holds a reference to the local vector, so it has to be removed before this test
    // returns.
    const auto before = SetErrorReporter([&](std::string_view m) { reports.emplace_back(m); });
    EXPECT_FALSE(before);
    TracebackHandler("one");
    EXPECT_EQ(reports, std::vector<std::string>{"one"});
    EXPECT_TRUE(logged().empty());

    SetErrorReporter(nullptr);
    TracebackHandler("two");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_NE(logged().find("two"), std::string::npos);
}

}  // namespace
