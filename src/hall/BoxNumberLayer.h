// The hall's way into a game box by its number: a small dialog with a six-digit field (digits
// only; anything else typed is dropped), 加入 to sit in the box and 观战 to look on at its first
// table. A number that is not six digits is refused in the dialog's own line; a number the hall
// does not know is refused by whoever answers `enter` (the server, or the embedded hall), which
// leaves the dialog up for another try (Refuse shows the text in the same line). The close
// button and the back key close it; entering a room replaces the hall's scene, and the dialog
// with it.
//
//     auto dialog = hall::BoxNumberLayer::create([](uint32_t box, bool lookOn) { ... });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "hall/DialogBase.h"

namespace engine::ui {
class EditBox;
class Text;
}  // namespace engine::ui

namespace hall {

class BoxNumberLayer : public DialogBase {
public:
    static constexpr const char* NAME = "BoxNumberLayer";
    static constexpr size_t kDigits = 6;
    static constexpr const char* STRING_WRONG_NUMBER = "请输入六位数字的包厢号";
    // lookOn false: sit in the box; true: look on at its first table.
    using Enter = std::function<void(uint32_t box, bool lookOn)>;

    explicit BoxNumberLayer(Enter enter);
    static std::shared_ptr<BoxNumberLayer> create(Enter enter) {
        return DialogBase::New<BoxNumberLayer>(std::move(enter));
    }
    const char* typeName() const override { return "BoxNumberLayer"; }

    // The digits typed, at most kDigits.
    const std::string& Number() const;
    // The number as a box number: exactly kDigits digits, not all zero; 0 otherwise.
    static uint32_t Parse(const std::string& text);
    // A refusal said in the dialog's line.
    void Refuse(const std::string& text);
    const std::string& Notice() const;

protected:
    void Build() override;

private:
    void Submit(bool lookOn);

    Enter _enter;
    engine::ui::EditBox* _field = nullptr;
    engine::ui::Text* _notice = nullptr;
};

}  // namespace hall
