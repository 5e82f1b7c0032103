#include "host/MessageBoxLayer.h"

#include <spdlog/spdlog.h>

namespace host {

namespace {

uint32_t checkedType(uint32_t type) {
    const uint32_t style = type & MSGBOX_TYPE_MASK;
    if (style == MSGBOX_TYPE_OK || style == MSGBOX_TYPE_OK_CANCEL) return type;
    spdlog::error("MessageBoxLayer: box style {:#x} is neither OK nor OK/Cancel; shown as OK", style);
    return (type & ~MSGBOX_TYPE_MASK) | MSGBOX_TYPE_OK;
}

}  // namespace

MessageBox::MessageBox(std::string text, uint32_t type, Callback callback)
    : _text(std::move(text)), _type(checkedType(type)), _callback(std::move(callback)) {}

bool MessageBox::answer(int result) {
    if (isAnswered() || (result != MSGBOX_RESULT_OK && result != MSGBOX_RESULT_CANCEL)) return false;
    _result = result;
    // The callback may drop the last owner of this box (a presenter clearing its list): keep the
    // box alive, and take the callback out so it can never run twice.
    const auto keepAlive = weak_from_this().lock();
    const Callback callback = std::move(_callback);
    _callback = nullptr;
    if (callback) callback(*this);
    return true;
}

std::vector<std::string> MessageBoxRecorder::texts() const {
    std::vector<std::string> out;
    out.reserve(_shown.size());
    for (const auto& box : _shown) out.push_back(box->getText());
    return out;
}

std::vector<MessageBoxPtr> MessageBoxRecorder::pending() const {
    std::vector<MessageBoxPtr> out;
    for (const auto& box : _shown)
        if (!box->isAnswered()) out.push_back(box);
    return out;
}

bool MessageBoxRecorder::answerLast(int result) {
    for (auto it = _shown.rbegin(); it != _shown.rend(); ++it) {
        if ((*it)->isAnswered()) continue;
        // Hold the box: its callback may show another box and grow the list under the iterator.
        const MessageBoxPtr box = *it;
        return box->answer(result);
    }
    return false;
}

MessageBoxPtr MessageBoxLayer::show(std::string text) {
    return show(std::move(text), MSGBOX_TYPE_OK, nullptr);
}

MessageBoxPtr MessageBoxLayer::show(std::string text, uint32_t type, MessageBox::Callback callback) {
    auto box = std::make_shared<MessageBox>(std::move(text), type, std::move(callback));
    MessageBoxPresenter* presenter = HostService<MessageBoxPresenter>::find();
    (presenter != nullptr ? *presenter : defaultRecorder()).present(box);
    return box;
}

MessageBoxRecorder& MessageBoxLayer::defaultRecorder() {
    static MessageBoxRecorder recorder;
    return recorder;
}

}  // namespace host
