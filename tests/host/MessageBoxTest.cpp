/*
 * Tests message boxes without a screen. MessageBoxLayer::show hands each box to the installed
 * presenter, here a recorder that keeps it, and the tests then answer it through the recorder or
 * on the box itself. An answer is accepted once, sets the result and runs the callback, if there
 * is one. The last test leaves out the fixture to see where boxes go when no presenter is
 * installed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/MessageBoxLayer.h"

namespace {

using namespace host;

class MessageBoxTest : public ::testing::Test {
protected:
    // Declared before the installer: members are destroyed in reverse order, so the service is
    // withdrawn while the recorder still exists.
    MessageBoxRecorder boxes;
    ScopedHostService<MessageBoxPresenter> install{boxes};
};

TEST_F(MessageBoxTest, APlainNoticeIsAnOkBoxWhoseAnswerRunsNothing) {
    const auto box = MessageBoxLayer::show("该桌游戏已经开始！");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last(), box);
    EXPECT_EQ(box->getText(), "该桌游戏已经开始！");
    EXPECT_EQ(box->getStyle(), MSGBOX_TYPE_OK);
    EXPECT_FALSE(box->hasCallback());
    EXPECT_EQ(box->getResult(), MSGBOX_RESULT_NONE);
    EXPECT_EQ(boxes.pending().size(), 1u);

    EXPECT_TRUE(boxes.answerLast(MSGBOX_RESULT_OK));
    EXPECT_EQ(box->getResult(), MSGBOX_RESULT_OK);
    EXPECT_TRUE(boxes.pending().empty());
}

TEST_F(MessageBoxTest, TheCallbackSeesTheButtonAndRunsOnce) {
    struct Case {
        int answer;
        int expected;
    };
    // The expected results are written as 1 and 2 instead of by name, so this also pins the values
    // of the two constants.
    for (const Case c : {Case{MSGBOX_RESULT_OK, 1}, Case{MSGBOX_RESULT_CANCEL, 2}}) {
        std::vector<int> seen;
        const auto box = MessageBoxLayer::show("是否退出本桌？", MSGBOX_TYPE_OK_CANCEL,
                                               [&](MessageBox& b) { seen.push_back(b.getResult()); });
        EXPECT_TRUE(box->hasCancel());
        EXPECT_TRUE(seen.empty()) << "nothing runs before an answer";
        EXPECT_TRUE(box->answer(c.answer));
        // The refused second answer must leave the first in place: after Cancel the result below
        // is still 2.
        EXPECT_FALSE(box->answer(MSGBOX_RESULT_OK)) << "a box is answered once";
        EXPECT_EQ(seen, std::vector<int>{c.expected});
        EXPECT_EQ(box->getResult(), c.expected);
    }
}

TEST_F(MessageBoxTest, OnlyOkAndCancelAnswerABox) {
    int runs = 0;
    const auto box = MessageBoxLayer::show("x", MSGBOX_TYPE_OK, [&](MessageBox&) { ++runs; });
    EXPECT_FALSE(box->answer(MSGBOX_RESULT_NONE));
    // 3 is one past Cancel. A refused answer leaves the box open, so the valid one below still
    // succeeds.
    EXPECT_FALSE(box->answer(3));
    EXPECT_FALSE(box->isAnswered());
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(box->answer(MSGBOX_RESULT_CANCEL));  // the back key closes an OK box too
    EXPECT_EQ(runs, 1);
}

TEST_F(MessageBoxTest, AStyleOutsideTheTwoIsShownAsOkKeepingTheOtherFlags) {
    const auto box = MessageBoxLayer::show("x", 0x7 | MSGBOX_DEFBUTTON2 | MSGBOX_NO_LAYER_COLOR, nullptr);
    EXPECT_EQ(box->getStyle(), MSGBOX_TYPE_OK);
    EXPECT_EQ(box->getType() & MSGBOX_DEF_MASK, MSGBOX_DEFBUTTON2);
    EXPECT_NE(box->getType() & MSGBOX_NO_LAYER_COLOR, 0u);
}

// An OK that leads to a further question: the new box lands in the recorder while the first
// one's callback runs, and answerLast then reaches the new one.
TEST_F(MessageBoxTest, ACallbackMayShowTheNextBox) {
    std::string chain;
    MessageBoxLayer::show("first", MSGBOX_TYPE_OK_CANCEL, [&](MessageBox& b) {
        chain += "first:" + std::to_string(b.getResult()) + ";";
        // The fillers make the recorder take in many boxes while the first one's callback is still
        // running, so answering must not depend on its list staying as it was.
        for (int i = 0; i < 20; ++i) MessageBoxLayer::show("filler " + std::to_string(i));
        MessageBoxLayer::show("second", MSGBOX_TYPE_OK,
                              [&](MessageBox& b2) { chain += "second:" + std::to_string(b2.getResult()); });
    });
    EXPECT_TRUE(boxes.answerLast(MSGBOX_RESULT_OK));
    // One first box, 20 fillers and the second make 22. The fillers are never answered, which
    // leaves the 20 pending at the end.
    ASSERT_EQ(boxes.shown().size(), 22u);
    EXPECT_EQ(boxes.last()->getText(), "second");
    EXPECT_TRUE(boxes.answerLast(MSGBOX_RESULT_CANCEL));
    EXPECT_EQ(chain, "first:1;second:2");
    EXPECT_EQ(boxes.pending().size(), 20u);
}

TEST_F(MessageBoxTest, ACallbackMayDropTheLastOwnerOfItsBox) {
    std::string text;
    MessageBoxLayer::show("gone", MSGBOX_TYPE_OK, [&](MessageBox& b) {
        // The pointer returned by show was not kept, so once the recorder lets go, only the code
        // that is answering can keep the box alive.
        boxes.clear();
        text = b.getText();  // still alive while its callback runs
    });
    EXPECT_TRUE(boxes.answerLast(MSGBOX_RESULT_OK));
    EXPECT_EQ(text, "gone");
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(MessageBoxLayer, WithoutAPresenterBoxesGoToTheDefaultRecorder) {
    auto& fallback = MessageBoxLayer::defaultRecorder();
    // This recorder is shared by the whole process, so boxes left by earlier tests are dropped
    // first, and this test's own at the end.
    fallback.clear();
    MessageBoxLayer::show("unattended");
    {
        MessageBoxRecorder mine;
        ScopedHostService<MessageBoxPresenter> install(mine);
        MessageBoxLayer::show("mine");
        EXPECT_EQ(mine.texts(), std::vector<std::string>{"mine"});
    }
    MessageBoxLayer::show("unattended again");
    EXPECT_EQ(fallback.texts(), (std::vector<std::string>{"unattended", "unattended again"}));
    fallback.clear();
}

}  // namespace
