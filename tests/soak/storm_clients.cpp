/*
 * Plays the soak test's clients against the helper's pipe and reports each connection's result as
 * counts plus the text of the first failure. sendRequests works on a PipeClient that is already
 * connected, such as one from connectWithDefaultWait. The raw senders open their own handle
 * through connectRaw and write bytes as given, so malformed messages can be sent too. They stop at
 * the first failure, and their connection ends when they return.
 */
#include "tests/soak/storm_clients.h"

#include "tests/support/test_pipe_name.h"
#include "tests/support/raw_pipe_client.h"

namespace hookhelper {

namespace {

// Far above any wait the helper should cause, far below the test's time-out.
constexpr DWORD connectTimeoutMs = 60000;
constexpr DWORD replyTimeoutMs = 30000;

std::vector<uint8_t> asBytes(const std::vector<char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Used only for failure texts: a three-byte reply that does not parse reads "<3 bytes, no
// number>".
std::string describeReply(const std::vector<uint8_t>& reply) {
    int32_t value = 0;
    if (parseReply(reply, value)) return std::to_string(value);
    return "<" + std::to_string(reply.size()) + " bytes, no number>";
}

// Takes a copy of the outcome, so the counts reached before the failure are reported together with
// it.
ClientOutcome failed(ClientOutcome outcome, std::string what) {
    outcome.failure = std::move(what);
    return outcome;
}

// A raw connection, waiting for a busy pipe in line with the other clients
// (WaitNamedPipe): a client that only polled lost the freed instance to the
// waiting ones every time and, with two other threads busy, could go unserved
// for a minute. Null, with the outcome's failure set, when none came about.
UniqueHandle connectRaw(ClientOutcome& outcome) {
    const ULONGLONG deadline = GetTickCount64() + connectTimeoutMs;
    for (;;) {
        UniqueHandle client = tryOpenClient(testHelperPipeName);
        // Read straight after the attempt, before another system call can replace the thread's
        // last error.
        const DWORD error = client ? ERROR_SUCCESS : GetLastError();
        if (client) return client;
        // Only a busy or absent pipe is worth another try; an error such as access denied ends the
        // loop at once. The deadline is looked at between waits, so the last wait may run past it.
        if ((error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND) || GetTickCount64() >= deadline) {
            outcome.failure = "connect failed (" + std::to_string(error) + ")";
            return client;
        }
        // Fails at once while no instance of the name exists; then try again shortly.
        if (!WaitNamedPipeW(testHelperPipeName, NMPWAIT_USE_DEFAULT_WAIT)) Sleep(5);
    }
}

ClientIo writeBytes(const UniqueHandle& client, const std::vector<uint8_t>& bytes) {
    return writeMessage(client.get(), bytes.data(), static_cast<DWORD>(bytes.size()));
}

// A write may find the client dropped already: the helper stopped reading at
// its buffer's end, or it dropped an empty message before the write returned.
bool isDroppedWrite(DWORD error) {
    // A write that succeeded is accepted as well, because the drop may come after it; the read
    // that follows in sendDroppedMessage decides.
    return error == ERROR_SUCCESS || error == ERROR_NO_DATA || isDisconnect(error);
}

}  // namespace

// Writes the low byte of each unit first, whatever the machine's own order: u"A" (0x0041) becomes
// 41 00, and 41 00 00 00 with the NUL. Surrogates pass through unit by unit, unchecked.
std::vector<uint8_t> messageBytes(std::u16string_view text, bool withNul) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Each round builds a new PipeClient, whose constructor makes the attempt. The deadline is tested
// only after a busy round, so a connection that comes late still counts: with 60000 ms, a round
// that fails at 59900 ms is followed by another, and its success is returned even past the limit.
// waitedMs covers all rounds together.
WaitedConnection connectWithDefaultWait(DWORD deadlineMs) {
    WaitedConnection connection;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        auto client = std::make_unique<PipeClient>(testHelperPipeName);
        connection.waitedMs = GetTickCount64() - start;
        if (client->connected()) {
            connection.client = std::move(client);
            return connection;
        }
        if (client->error() != PipeClientError::Busy) {
            connection.failure = std::string("connect: ") + describe(client->error()) + " (" +
                                 std::to_string(client->systemError()) + ")";
            return connection;
        }
        // ERROR_PIPE_BUSY after a successful wait: another waiter took the instance first.
        if (client->systemError() != ERROR_PIPE_BUSY) ++connection.expiredWaits;
        if (connection.waitedMs > deadlineMs) {
            connection.failure = "connect: the pipe stayed busy for " + std::to_string(connection.waitedMs) + " ms";
            return connection;
        }
    }
}

// `replies` is indexed by the position in `texts`, so it must be at least as long. If the second
// of three requests gets a wrong value, answered stays 1 and the failure names request 1, as the
// index starts at zero.
ClientOutcome sendRequests(PipeClient& client, const std::vector<std::u16string>& texts,
                           const std::vector<int32_t>& replies) {
    ClientOutcome outcome;
    for (size_t index = 0; index < texts.size(); ++index) {
        int32_t value = 0;
        if (!client.request(texts[index], value, replyTimeoutMs)) {
            return failed(outcome, "request " + std::to_string(index) + ": " + describe(client.error()) + " (" +
                                       std::to_string(client.systemError()) + ")");
        }
        if (value != replies[index]) {
            return failed(outcome, "request " + std::to_string(index) + ": reply " + std::to_string(value) +
                                       ", expected " + std::to_string(replies[index]));
        }
        ++outcome.answered;
    }
    return outcome;
}

// With expected replies 7, nullopt, nullopt, the first reply must parse as 7, and the second and
// third must each equal the one before them in bytes. previousReply moves on after each message,
// repeated replies included, so a later value becomes the new reference.
ClientOutcome sendCheckedMessages(const std::vector<CheckedMessage>& messages) {
    ClientOutcome outcome;
    const UniqueHandle client = connectRaw(outcome);
    if (!client) return outcome;
    std::vector<uint8_t> previousReply;
    for (size_t index = 0; index < messages.size(); ++index) {
        const CheckedMessage& message = messages[index];
        const std::string where = "message " + std::to_string(index) + " (" +
                                  std::to_string(message.bytes.size()) + " bytes): ";
        const ClientIo written = writeBytes(client, message.bytes);
        if (written.error != ERROR_SUCCESS) {
            return failed(outcome, where + "write error " + std::to_string(written.error));
        }
        const ClientIo read = readMessage(client.get(), replyTimeoutMs);
        if (read.error != ERROR_SUCCESS) return failed(outcome, where + "read error " + std::to_string(read.error));
        const std::vector<uint8_t> reply = asBytes(read.bytes);
        if (message.reply) {
            int32_t value = 0;
            if (!parseReply(reply, value) || value != *message.reply) {
                return failed(outcome, where + "reply " + describeReply(reply) + ", expected " +
                                           std::to_string(*message.reply));
            }
        } else {
            // An empty previousReply means that nothing has been answered yet, so there is nothing
            // to compare with.
            if (previousReply.empty()) return failed(outcome, where + "no reply before it to repeat");
            if (reply != previousReply) {
                return failed(outcome, where + "reply " + describeReply(reply) + ", expected the previous reply " +
                                           describeReply(previousReply) + " again");
            }
        }
        // The conditional yields the counter itself, not a copy, so the increment lands in the
        // outcome.
        ++(message.abusive ? outcome.survived : outcome.answered);
        previousReply = reply;
    }
    return outcome;
}

ClientOutcome sendDroppedMessage(const std::vector<uint8_t>& bytes) {
    ClientOutcome outcome;
    const UniqueHandle client = connectRaw(outcome);
    if (!client) return outcome;
    const ClientIo written = writeBytes(client, bytes);
    if (!isDroppedWrite(written.error)) return failed(outcome, "write error " + std::to_string(written.error));
    const ClientIo read = readMessage(client.get(), replyTimeoutMs);
    // Only a disconnect proves the drop. A reply fails the check, and so does a time-out, which
    // would mean that the helper kept the connection open without answering.
    if (!isDisconnect(read.error)) {
        return failed(outcome, read.error == ERROR_SUCCESS
                                   ? "answered with " + describeReply(asBytes(read.bytes)) + " instead of dropped"
                                   : "read error " + std::to_string(read.error) + " instead of a dropped connection");
    }
    ++outcome.survived;
    return outcome;
}

ClientOutcome connectAndDrop() {
    ClientOutcome outcome;
    // The returned handle is a temporary that ends with this condition, so the connection is
    // already closed when survived is raised.
    if (!connectRaw(outcome)) return outcome;
    ++outcome.survived;
    return outcome;
}

// Here survived means that the connection and the write succeeded. The handle closes on return,
// which may be before the helper has replied.
ClientOutcome writeAndLeave(const std::vector<uint8_t>& bytes) {
    ClientOutcome outcome;
    const UniqueHandle client = connectRaw(outcome);
    if (!client) return outcome;
    const ClientIo written = writeBytes(client, bytes);
    if (written.error != ERROR_SUCCESS) return failed(outcome, "write error " + std::to_string(written.error));
    ++outcome.survived;
    return outcome;
}

}  // namespace hookhelper
