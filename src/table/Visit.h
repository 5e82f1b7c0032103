// The user's visit to a table, whatever the link: the life the embedded hall (RunningTable) and a
// `tuk server` (net::RemoteTable) share, put together once. It holds the host's services (the
// runtime and app delegate, the engine's resource caches, the drawn message box), shows the
// host's loading screen, starts the table client as a host starts it (the client's start-up, or
// the table controller alone without views) and ends it, shows the hall scene, runs the step and
// the after-frame, and tells what the client sent. A link supplies only its session and its
// hall: which session a visit starts on, what each frame does to the link (Tick), what happens
// after a frame (AfterFrame), and what the user's figures in the hall are.
//
// The scripted mode, `tuk play` and `tuk connect` speak only to this interface; the few things
// one link has and the other has not (the embedded bots, coming back on a new link by command,
// the server's own clock) are asked of it.
//
// One clock: the director's scheduler calls the link's Tick each frame, after the visit has
// noticed a new controller, so a controller hears nothing before its watchers are on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Scheduler.h"
#include "hall/HallScene.h"
#include "host/LocalRuntime.h"
#include "host/MessageBoxView.h"
#include "wire/HostEnums.h"

namespace host {
class ClientPacket;
class RoomSession;
}  // namespace host
namespace host::local {
class LocalHall;
}
namespace tuk {
class GameBaseController;
class GameClient;
class TukSceneMgr;
}  // namespace tuk

namespace tuk::table {

class Visit {
public:
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    virtual ~Visit();

    // --- what the link decides
    // Starts: the embedded hall's room or hall at once, the remote one once the server welcomes.
    virtual void Start() = 0;
    // What the window loop calls after each of its frames (Step calls it too).
    virtual void AfterFrame() = 0;
    // The window's loop ends.
    virtual bool Finished() const = 0;
    // The user is in the hall (no room entered).
    virtual bool InHall() const = 0;
    // The user's link drops; the server's trustee plays the chair meanwhile.
    virtual void DropLink() = 0;
    // Comes back on a new link at once. False when the link comes back by itself.
    virtual bool Rejoin() = 0;
    // The summary of the last game box that played its rounds ("" before any).
    virtual const std::string& LastBoxSummary() const = 0;
    // The room the user is in when its bots are this program's own (the embedded hall), else
    // null; OwnBots() says whether there are such bots at all (in a room or not).
    virtual host::local::LocalHall* CurrentRoom() const { return nullptr; }
    virtual bool OwnBots() const { return false; }
    // The link keeps a clock of its own (a server's): whoever steps on virtual time waits for
    // the real time as well.
    virtual bool OwnClock() const { return false; }

    // --- the visit
    // One headless frame of dt seconds: background loads finish, the director ticks (and with it
    // the link), then AfterFrame().
    void Step(double dt);
    // Steps of at most maxStep until `seconds` have passed.
    void Advance(double seconds, double maxStep = 1.0 / 60);
    // The client asked to go back to the hall and the scene was taken down.
    bool VisitEnded() const { return _visitEnded; }
    // Visits started so far.
    int Visits() const { return _visits; }
    bool Views() const { return _views; }
    // The visit's controller and client; null before the table scene is built (with views).
    GameBaseController* Controller() const { return _controller.get(); }
    GameClient* Client() const;
    // The scene manager of the running visit, or null.
    std::shared_ptr<TukSceneMgr> SceneMgr() const;
    // The hall's layer while it is shown, else null.
    hall::HallScene* HallView() const;
    host::LocalRuntime& Runtime() { return _services.runtime; }
    host::LocalAppDelegate& AppDelegate() { return _services.appDelegate; }
    host::MessageBoxView& MessageBoxes() { return _boxes; }

    // The visits from now on look on at this table of the room, behind that chair
    // (kInvalidChairId: the first one taken), instead of taking a seat; kInvalidTableId takes a
    // seat again. Such a visit starts once the room has the user looking on; a refusal ends it
    // (LookOnAnswer says why).
    void SetLookOn(host::TableId table, host::ChairId chair = host::kInvalidChairId) {
        _lookOnTable = table;
        _lookOnChair = chair;
    }
    host::TableId LookOnTable() const { return _lookOnTable; }
    // The room's answer to the last look-on request (SIT_DOWN_ERR_SUCCESS before any).
    host::SitDownResult LookOnAnswer() const { return _lookOnAnswer; }
    // A look-on request is on its way; the visit starts with its answer.
    bool LookOnPending() const { return _lookOnSession != nullptr; }

    // Called with each new controller (a new visit's, or after a rejoin) before any message
    // reaches its game client: tools attach their watchers here.
    void OnNewController(std::function<void(GameBaseController&)> hook) { _onController = std::move(hook); }
    // Told of every game message the user's client sends.
    void OnSent(std::function<void(const host::ClientPacket&)> hook) { _onSent = std::move(hook); }

protected:
    explicit Visit(bool views);

    // What the link does each frame, after a new controller was noticed.
    virtual void Tick(float dt) = 0;

    // The derived table's destructor calls it first: a visit still on ends while the link is
    // whole, and the frame hook stops.
    void Close();
    // A visit on `session`: the runtime's room session, the host's loading screen and the
    // client's start-up (with views), or the controller alone (without).
    void Begin(host::RoomSession& session);
    // The visit ends: the table scene goes (its base layer, leaving, ends the visit for the
    // client), the controller with it.
    void End();
    bool InVisit() const { return _inVisit; }
    // The client asked the runtime to go back to the hall.
    bool ExitAsked() const { return _services.runtime.IsExitRequested(); }
    // A new controller of the table scene is taken and told to the hook.
    void NoticeController();
    // The host's own screen with a line of text (while the client preloads, while connecting).
    void ShowScreen(const std::string& text);
    // The hall scene with these buttons and figures, its pictures' folders added.
    void ShowHallScene(hall::HallScene::Actions actions, const hall::HallUser& user);
    void SetVisitEnded(bool ended) { _visitEnded = ended; }
    void TellSent(const host::ClientPacket& packet) {
        if (_onSent) _onSent(packet);
    }

private:
    bool _views;
    host::LocalServices _services;
    host::MessageBoxView _boxes;
    // Without views the boxes are not drawn (nothing would show them, and their images are not
    // there): each one's text is logged, and nobody answers it (none is kept: a long run shows
    // many).
    struct LoggedBoxes final : host::MessageBoxPresenter {
        void present(const host::MessageBoxPtr& box) override;
    } _loggedBoxes;
    // The drawn (or logged) boxes, unless a presenter was installed before (a test's recording
    // one).
    std::unique_ptr<host::ScopedHostService<host::MessageBoxPresenter>> _installBoxes;
    std::shared_ptr<GameBaseController> _controller;
    engine::TimerHandle _timer = 0;
    bool _visitEnded = false;
    bool _inVisit = false;
    int _visits = 0;
    std::function<void(GameBaseController&)> _onController;
    std::function<void(const host::ClientPacket&)> _onSent;
    // Looking on: what to look on at, the session waiting for the room's answer, the answer.
    void SettleLookOn();
    host::TableId _lookOnTable = host::kInvalidTableId;
    host::ChairId _lookOnChair = host::kInvalidChairId;
    host::RoomSession* _lookOnSession = nullptr;
    host::SitDownResult _lookOnAnswer = host::SitDownResult::SIT_DOWN_ERR_SUCCESS;
};

}  // namespace tuk::table
