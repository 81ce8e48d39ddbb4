// One pipe message of any content and length through the request handling:
// the request text as the server's 4096-unit buffer holds it, the request's
// tokens, its search specification and the reply; and the same bytes as the
// helper's command-line argument.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/process_id_argument.h"
#include "fuzz_support.h"
#include "request/request_text.h"
#include "search/search_spec.h"

namespace hookhelper {
namespace {

constexpr size_t requestUnits = 4096;
constexpr size_t requestBytes = requestUnits * sizeof(char16_t);

void answer(const ClosestWinRequest& request, size_t size) {
    int32_t width = 0;
    int32_t height = 0;
    std::u16string title;
    (void)parseSearchSpec(request.searchSpecification, 0, width, height, title);
    require(title.find(u' ') == std::u16string::npos);

    // Some handle value that depends on the request, to vary the reply.
    const uint64_t handle = (uint64_t{request.processId.value_or(0)} << 32) |
                            (static_cast<uint32_t>(width) ^ (static_cast<uint32_t>(height) << 7));
    const int32_t value = replyValueOfHandle(handle);

    std::vector<char16_t> reply(requestUnits);
    const size_t bytes = writeReply(value, reply.data(), reply.size());
    require(bytes >= 4 && bytes <= 24 && bytes % 2 == 0);
    const std::u16string_view text(reply.data(), bytes / 2 - 1);
    require(reply[text.size()] == u'\0');
    // The reply reads back as its value, as the width of a search specification.
    int32_t readBack = 0;
    require(parseSearchSpec(text, 0, readBack, height, title) && readBack == value);

    // A reply buffer of exactly a few units: the bounded copy stays inside it.
    const size_t capacity = size % 14;
    std::vector<char16_t> shortReply(capacity);
    require(writeReply(value, shortReply.data(), capacity) <= capacity * 2);
}

void fuzzOne(const uint8_t* data, size_t size) {
    // The server's buffer holds at most 4096 units; bytesRead may claim more.
    // Only the bytes received are stored, so reading further is a finding.
    const size_t stored = std::min(size, requestBytes);
    const ExactBuffer received = exactCopy(data, stored);

    const std::u16string_view text = requestText(received.get(), size, requestUnits);
    require(text.size() <= stored / 2);
    require(text.find(u'\0') == std::u16string_view::npos);

    const ClosestWinRequest request = readClosestWinRequest(text);
    if (request.recognised) answer(request, size);

    // The same bytes as a command-line argument: as UTF-16, and byte by byte,
    // which reaches the ASCII number forms sooner.
    (void)readWatchedProcessId(std::u16string_view(received.get(), stored / 2));
    const std::u16string widened(data, data + size);
    (void)readWatchedProcessId(widened);
}

}  // namespace
}  // namespace hookhelper

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hookhelper::fuzzOne(data, size);
    return 0;
}
