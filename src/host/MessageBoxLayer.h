// The host's message box. MessageBoxLayer::show makes a box record (text, style, callback) and
// hands it to the installed presenter, which puts it on screen and answers it when the user taps
// a button; answering runs the callback once with the box, whose getResult then says which button
// it was (MSGBOX_RESULT_OK is 1). With no presenter installed, boxes go to a recorder that keeps
// them for whoever answers them (tests, a headless run).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostServices.h"
#include "wire/HostEnums.h"

namespace host {

class MessageBox : public std::enable_shared_from_this<MessageBox> {
public:
    using Callback = std::function<void(MessageBox& box)>;

    // A style other than MSGBOX_TYPE_OK or MSGBOX_TYPE_OK_CANCEL is logged and shown as OK.
    MessageBox(std::string text, uint32_t type, Callback callback);

    const std::string& getText() const { return _text; }
    // The flags as shown: style, default button, MSGBOX_NO_LAYER_COLOR.
    uint32_t getType() const { return _type; }
    uint32_t getStyle() const { return _type & MSGBOX_TYPE_MASK; }
    bool hasCancel() const { return getStyle() == MSGBOX_TYPE_OK_CANCEL; }
    bool hasCallback() const { return static_cast<bool>(_callback); }

    // MSGBOX_RESULT_NONE until answered, then MSGBOX_RESULT_OK or MSGBOX_RESULT_CANCEL.
    int getResult() const { return _result; }
    bool isAnswered() const { return _result != MSGBOX_RESULT_NONE; }

    // Closes the box with OK or Cancel (Cancel also answers an OK-only box: the back key does)
    // and runs the callback once. Refused, returning false, for a box already answered or for
    // any other result.
    bool answer(int result);

private:
    std::string _text;
    uint32_t _type;
    Callback _callback;
    int _result = MSGBOX_RESULT_NONE;
};

using MessageBoxPtr = std::shared_ptr<MessageBox>;

// Puts boxes on screen. The drawing implementation installs itself with ScopedHostService or
// HostService<MessageBoxPresenter>::install.
class MessageBoxPresenter {
public:
    static constexpr std::string_view kServiceName = "MessageBoxPresenter";
    virtual ~MessageBoxPresenter() = default;
    virtual void present(const MessageBoxPtr& box) = 0;
};

// Keeps every box it is given, in order, for tests and headless runs to read and answer.
class MessageBoxRecorder : public MessageBoxPresenter {
public:
    void present(const MessageBoxPtr& box) override { _shown.push_back(box); }

    const std::vector<MessageBoxPtr>& shown() const { return _shown; }
    std::vector<std::string> texts() const;
    std::vector<MessageBoxPtr> pending() const;
    // The newest box, or nullptr.
    MessageBoxPtr last() const { return _shown.empty() ? nullptr : _shown.back(); }
    // Answers the newest box not yet answered; false when there is none.
    bool answerLast(int result);
    void clear() { _shown.clear(); }

private:
    std::vector<MessageBoxPtr> _shown;
};

class MessageBoxLayer {
public:
    // A plain notice: an OK box whose answer does nothing.
    static MessageBoxPtr show(std::string text);
    // A box of the given style whose callback runs when it is answered.
    static MessageBoxPtr show(std::string text, uint32_t type, MessageBox::Callback callback);

    // Where boxes go while no presenter is installed.
    static MessageBoxRecorder& defaultRecorder();
};

}  // namespace host
