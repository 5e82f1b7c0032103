/*
 * Answers what the table scene offers by tapping the screen where a control stands. Each frame
 * Act() goes through the possible answers in a fixed order, and the first that applies ends its
 * work. The raw node pointers kept between frames belong to one scene, so Bind() has to confirm
 * that scene before they are read. The ready flags also outlive the frame, which keeps a ready
 * from being repeated while the user's state has yet to change.
 */
#include "table/ViewPlayer.h"

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/NodePath.h"
#include "engine/Scene.h"
#include "host/CardView.h"
#include "local/Bot.h"
#include "table/Visit.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/views/TukResultLayer.h"

namespace tuk::table {

namespace {

// A null node counts as not shown, so a control the scene lacks is simply passed over.
bool Shown(const engine::Node* node) {
    return node && node->isVisibleInTree();
}

// Visibility is not enough for a widget, which must also be enabled; a node of another type passes
// on visibility alone.
bool Takes(const engine::Node* node) {
    if (!Shown(node)) return false;
    const auto* widget = dynamic_cast<const engine::ui::Widget*>(node);
    return !widget || widget->isEnabled();
}

}  // namespace

// The point is in world coordinates: a box at (100, 40) sized 80 by 30 is tapped at (140, 55).
void ViewPlayer::Tap(engine::Node& node) {
    const engine::Rect r = node.getWorldBoundingBox();
    engine::Director::getInstance().tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    ++_taps;
}

bool ViewPlayer::Bind() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene) return false;
    // An expired scene locks to null and never equals the running one, so pointers into a
    // destroyed scene are not reused.
    if (_bound && _c.scene.lock().get() == scene) return true;
    Controls c;
    c.hand = engine::findByPath(*scene, "hand_cards");
    if (!c.hand) return false;  // not the table scene (yet)
    c.scene = scene->shared_from_this();
    c.sceneMgr = _table.SceneMgr();
    c.seatsReady = engine::findByPath(*scene, "middle_node/ready_btn");
    c.outCard = engine::findByPath(*scene, "out_card_btn");
    c.pass = engine::findByPath(*scene, "pass_btn");
    c.prompt = engine::findByPath(*scene, "prompt_card_btn");
    c.noBigCards = engine::findByPath(*scene, "no_big_cards_btn");
    c.showBlack5 = engine::findByPath(*scene, "show_black5_btn");
    c.hideBlack5 = engine::findByPath(*scene, "hide_black5_btn");
    c.cancelDelegate = engine::findByPath(*scene, "cancel_delagate_img");
    _c = c;
    _bound = true;
    return true;
}

// True means a box holds the frame, even when nothing was tapped, so no play goes on beneath it.
bool ViewPlayer::AnswerMessageBox() {
    host::MessageBoxNode* box = _table.MessageBoxes().topNode();
    if (!box || !box->getParent()) return false;
    // A question is the user's to answer; only a notice is confirmed.
    if (box->box() && box->box()->hasCancel()) return true;
    if (engine::Node* ok = engine::findByPath(*box, host::MessageBoxNode::OK_NAME); Shown(ok)) Tap(*ok);
    return true;
}

// True ends the frame's work, whether by a tap or by waiting; false lets Act() go on to the play.
// Leaving the sitting state rearms the ready for the next round.
bool ViewPlayer::GetReady() {
    GameBaseController* ctrl = _table.Controller();
    if (!ctrl || !ctrl->_MySelf || !ctrl->_MySelf->InSit()) {
        _readySent = false;
        return false;
    }
    // One ready: the hall's answer changes the user's state a moment later.
    if (_readySent) return true;
    if (_resultDue) {
        std::shared_ptr<TukSceneMgr> mgr = _c.sceneMgr.lock();
        std::shared_ptr<TukResultLayer> dialog = mgr ? mgr->_ResultLayer.lock() : nullptr;
        if (!dialog || !dialog->getParent()) {
            // No result on its way (a new visit, or the dialog closed by other means).
            if (mgr && mgr->_SchedulerShowResultLayer != 0) return true;
            // With neither a dialog nor one scheduled, control falls through to the seats' button
            // in this same frame.
            _resultDue = false;
        } else {
            if (!dialog->isVisibleInTree()) return true;  // shown a second after the round's end
            // The two pointers live only as long as their dialog, so a new dialog has them looked
            // up afresh.
            if (_resultDialog.lock() != dialog) {
                _resultDialog = dialog;
                _resultReady = engine::findByPath(*dialog, "ready_btn");
                _resultInfo = engine::findByPath(*dialog, "result_info_img");
            }
            // The buttons stand on the table of the five players, behind the information image.
            if (Takes(_resultReady)) {
                Tap(*_resultReady);
                _readySent = true;
            } else if (Shown(_resultInfo))
                Tap(*_resultInfo);
            return true;
        }
    }
    if (Takes(_c.seatsReady)) {
        Tap(*_c.seatsReady);
        _readySent = true;
        return true;
    }
    return false;
}

void ViewPlayer::Act() {
    if (AnswerMessageBox()) return;
    if (!Bind()) return;
    if (GetReady()) return;
    if (Takes(_c.cancelDelegate)) {
        Tap(*_c.cancelDelegate);
        return;
    }
    if (Shown(_c.showBlack5) && Shown(_c.hideBlack5)) {
        CardVector hand;
        if (auto* view = dynamic_cast<host::CardView*>(_c.hand))
            for (uint8_t card : view->getCards())
                if (!hand.full()) hand.push_back(card);
        Tap(host::local::Bot::WantsToShowBlack5(hand) ? *_c.showBlack5 : *_c.hideBlack5);
        return;
    }
    if (Takes(_c.noBigCards)) {
        Tap(*_c.noBigCards);
        return;
    }
    // The play button need only be visible here, as it may stay disabled until cards are raised.
    // Both buttons are tested after the hint's tap: with play disabled and pass enabled, the frame
    // makes two taps, hint then pass.
    if (Shown(_c.outCard) && Takes(_c.prompt)) {
        Tap(*_c.prompt);
        if (Takes(_c.outCard))
            Tap(*_c.outCard);
        else if (Takes(_c.pass))
            Tap(*_c.pass);
    }
}

}  // namespace tuk::table
