/*
 * Keeps each page command from being answered more than once, and fails it rather than losing it
 * when it is dropped. CommandMessage owns a replier, passes it along on a move, hands it over in
 * answer, and replies with a failure if it is overwritten or destroyed while still holding one.
 * The take_* helpers read named arguments from an object-shaped argument list and turn a missing
 * or ill-typed value into error text that names the key and the command. The reply helpers and
 * decline_command all go through answer.
 */
#include "shell/shell.h"

namespace shell {

CommandMessage::CommandMessage(std::string name, Json arguments, Window caller,
                               std::shared_ptr<CommandReplier> replier)
    : name_(std::move(name)),
      arguments_(std::move(arguments)),
      caller_(std::move(caller)),
      replier_(std::move(replier)) {}

CommandMessage::CommandMessage(CommandMessage&& other) noexcept
    : name_(std::move(other.name_)),
      arguments_(std::move(other.arguments_)),
      caller_(std::move(other.caller_)),
      replier_(std::move(other.replier_)) {
    // Without a replier, the moved-from message's destructor stays silent, so the command is not
    // also failed as dropped.
    other.replier_ = nullptr;
}

CommandMessage& CommandMessage::operator=(CommandMessage&& other) noexcept {
    if (this != &other) {
        // The message being overwritten is failed first; otherwise its replier would be released
        // with no answer sent.
        if (replier_)
            replier_->reply(fail("command `" + name_ + "` was dropped unanswered"));
        name_ = std::move(other.name_);
        arguments_ = std::move(other.arguments_);
        caller_ = std::move(other.caller_);
        replier_ = std::move(other.replier_);
        other.replier_ = nullptr;
    }
    return *this;
}

CommandMessage::~CommandMessage() {
    if (replier_)
        replier_->reply(fail("command `" + name_ + "` was dropped unanswered"));
}

void CommandMessage::answer(Result<Json> value) {
    if (!replier_)
        return;
    // The replier is taken out before reply runs, so a second answer, or the destructor, finds
    // none and does nothing.
    auto replier = std::move(replier_);
    replier_ = nullptr;
    replier->reply(std::move(value));
}

namespace {

std::string argument_error(const CommandMessage& message, std::string_view key,
                           std::string_view problem) {
    return "invalid args `" + std::string(key) + "` for command `" + message.name() +
           "`: " + std::string(problem);
}

const Json* find_argument(const CommandMessage& message, std::string_view key) {
    const Json& arguments = message.arguments();
    // Arguments that are not a JSON object, such as an array or null, make every key count as
    // missing.
    if (!arguments.is_object())
        return nullptr;
    auto it = arguments.find(std::string(key));
    if (it == arguments.end())
        return nullptr;
    return &*it;
}

// A non-negative JSON integer (no fraction, no exponent); larger than any u32 clamps to fail.
std::optional<long long> whole_number(const Json& value) {
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        // 5000000000 becomes 4294967296: one past the u32 range, so both callers refuse it, and
        // the value still fits in a long long.
        return n > 0xFFFFFFFFull ? 0x100000000ll : static_cast<long long>(n);
    }
    if (value.is_number_integer()) {
        auto n = value.get<std::int64_t>();
        if (n >= 0)
            return n;
    }
    return std::nullopt;
}

}  // namespace

// For key "x" of command "move" this reads: invalid args `x` for command `move`: command move
// missing required key x.
std::string missing_key_text(const CommandMessage& message, std::string_view key) {
    return argument_error(
        message, key, "command " + message.name() + " missing required key " + std::string(key));
}

Result<Window> take_calling_window(const CommandMessage& message) {
    return message.caller();
}

Result<std::string> take_text_argument(const CommandMessage& message, std::string_view key) {
    const Json* value = find_argument(message, key);
    if (!value)
        return fail(missing_key_text(message, key));
    if (!value->is_string())
        return fail(argument_error(message, key, "expected a string"));
    return value->get<std::string>();
}

Result<std::uint32_t> take_u32_argument(const CommandMessage& message, std::string_view key) {
    const Json* value = find_argument(message, key);
    if (!value)
        return fail(missing_key_text(message, key));
    // Integers only as written without fraction or exponent; the reader keeps that distinction.
    if (auto n = whole_number(*value); n && *n <= 0xFFFFFFFFll) {
        return static_cast<std::uint32_t>(*n);
    }
    return fail(argument_error(message, key, "expected an integer from 0 to 4294967295"));
}

Result<std::vector<std::uint8_t>> take_byte_list_argument(const CommandMessage& message,
                                                          std::string_view key) {
    const Json* value = find_argument(message, key);
    if (!value)
        return fail(missing_key_text(message, key));
    if (!value->is_array())
        return fail(argument_error(message, key, "expected an array"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value->size());
    for (const Json& element : *value) {
        auto n = whole_number(element);
        // The first bad element ends the call with no partial list: [0, 255, 256] fails at 256,
        // and a string or 1.5 fails as well.
        if (!n || *n > 255) {
            return fail(argument_error(message, key, "expected integers from 0 to 255"));
        }
        bytes.push_back(static_cast<std::uint8_t>(*n));
    }
    return bytes;
}

void reply_to_command(CommandMessage& message, Result<Json> answer) {
    message.answer(std::move(answer));
}
void reply_with_text(CommandMessage& message, std::string text) {
    message.answer(Json(std::move(text)));
}
void reply_with_nothing(CommandMessage& message) {
    message.answer(Json(nullptr));
}

std::string no_such_command_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

// Answers a command that no handler took with the failure "command <name> not found".
void decline_command(CommandMessage& message) {
    message.answer(fail(no_such_command_text(message.name())));
}

}  // namespace shell
