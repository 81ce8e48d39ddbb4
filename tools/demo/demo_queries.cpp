#include "demo/demo_queries.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console_text.h"
#include "hookhelper/client.h"

namespace hookhelper {

namespace {

// The reply that names `window`: the low 32 bits of its handle, signed.
int32_t replyOf(HWND window) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(window)); }

struct DemoQuery {
    bool aboutHelper;           // ask about the helper's process instead of the application's
    int width;
    int height;
    std::wstring title;
};

std::wstring padded(std::wstring text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), L' ');
    return text + L"  ";
}

std::wstring specificationOf(const DemoQuery& query) {
    return std::to_wstring(query.width) + L"," + std::to_wstring(query.height) + L"," + query.title;
}

// Why the helper may have chosen this window: the two matches and the area
// distance that its selection rule weighs, read here on the client side.
// (The title rule for "vpnui.exe" windows does not apply to this program.)
std::wstring reasonFor(const WindowFacts& chosen, const DemoQuery& query) {
    const bool titleMatch = chosen.title == query.title;
    const bool levelMatch = chosen.depth == 0;
    const int64_t distance = std::llabs(int64_t{chosen.clientWidth} * chosen.clientHeight -
                                        int64_t{query.width} * query.height);
    std::wstring reason = titleMatch && levelMatch ? L"title and level match"
                          : titleMatch             ? L"title match only (depth " + std::to_wstring(chosen.depth) + L")"
                          : levelMatch             ? L"level match only (depth 0, title differs)"
                                                   : L"neither match";
    return reason + L", area off by " + std::to_wstring(distance);
}

// Why a window of the application that carries the asked-for title was not
// chosen; the second line, when there is one, goes below the first.
std::wstring reasonPassedOver(const WindowFacts& window, const WindowFacts& chosen, int32_t reply) {
    if (!window.visible) return L"not visible, so never scored";
    if (window.minimised) return L"minimised: it lies off the screen, so it is never taken";
    if (reply != 0 && window.depth != 0 && chosen.depth == 0 && chosen.title != window.title) {
        return L"a title match, but at depth " + std::to_wstring(window.depth) +
               L";\na title-only window and a level-only one never replace each other";
    }
    return L"another window fit better";
}

std::wstring chosenColumn(int32_t reply, WindowFacts& facts) {
    if (reply == 0) return L"-";
    HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(reply));
    facts = readWindowFacts(window);
    return L"\"" + facts.title + L"\" " + std::to_wstring(facts.clientWidth) + L"x" +
           std::to_wstring(facts.clientHeight);
}

void printPassedOver(const DemoQuery& query, int32_t reply, const WindowFacts& chosen,
                     const std::vector<DemoWindow>& windows) {
    if (query.aboutHelper) return;
    const std::wstring indent(8, L' ');
    for (const DemoWindow& window : windows) {
        const WindowFacts facts = readWindowFacts(window.handle);
        if (replyOf(window.handle) == reply || facts.title != query.title) continue;
        std::wstring note = L"not chosen: the " + window.role + L", " + reasonPassedOver(facts, chosen, reply);
        for (size_t line = note.find(L'\n'); line != std::wstring::npos; line = note.find(L'\n', line + 1)) {
            note.insert(line + 1, indent + L"            ");
        }
        writeOut(indent + note + L"\n");
    }
}

}  // namespace

void printDemoWindows(const std::vector<DemoWindow>& windows) {
    writeOut(L"\nThe application's windows:\n  " + padded(L"handle", 10) + padded(L"window", 18) +
             padded(L"class", 20) + padded(L"title", 11) + padded(L"client", 9) + L"state\n");
    for (const DemoWindow& window : windows) {
        const WindowFacts facts = readWindowFacts(window.handle);
        const std::wstring state = !facts.visible    ? L"hidden"
                                   : facts.minimised ? L"minimised"
                                                     : L"visible, depth " + std::to_wstring(facts.depth);
        writeOut(L"  " + padded(std::to_wstring(replyOf(window.handle)), 10) +
                 padded(window.role, 18) + padded(facts.className, 20) + padded(L"\"" + facts.title + L"\"", 11) +
                 padded(std::to_wstring(facts.clientWidth) + L"x" + std::to_wstring(facts.clientHeight), 9) + state +
                 L"\n");
    }
}

bool runDemoQueries(DWORD applicationId, DWORD helperId, const std::vector<DemoWindow>& windows) {
    const DemoQuery queries[] = {
        {false, 800, 600, L"DemoMain"},   {false, 300, 200, L"Settings"}, {false, 400, 300, L"Panel"},
        {false, 200, 100, L"Hidden"},     {false, 320, 240, L"Minimised"}, {false, 1024, 768, L"Elsewhere"},
        {true, 800, 600, L"DemoMain"},
    };
    writeOut(L"\nQueries \"GetClosestWin <process id> <width>,<height>,<title>\", each on a fresh connection:\n  " +
             padded(L"process", 7) + padded(L"specification", 18) + padded(L"reply", 10) +
             padded(L"chosen window", 22) + L"why\n");
    for (const DemoQuery& query : queries) {
        const DWORD processId = query.aboutHelper ? helperId : applicationId;
        // The application started the helper, so it knows who must serve the pipe.
        const ClosestWindowAnswer answer =
            askClosestWindow(processId, specificationOf(query), {.helperProcessId = helperId});
        if (!answer.answered()) {
            writeOut(L"  the helper did not answer: " + asWideString(describe(answer.error)) + L"\n");
            return false;
        }
        const int32_t reply = replyOf(answer.window);
        WindowFacts facts;
        const std::wstring chosen = chosenColumn(reply, facts);
        const std::wstring why = reply == 0 ? (query.aboutHelper ? L"no window: the helper's process has none"
                                                                 : L"no window qualified")
                                            : reasonFor(facts, query);
        writeOut(L"  " + padded(query.aboutHelper ? L"helper" : L"app", 7) + padded(specificationOf(query), 18) +
                 padded(std::to_wstring(reply), 10) + padded(chosen, 22) + why + L"\n");
        printPassedOver(query, reply, facts, windows);
    }
    return true;
}

}  // namespace hookhelper
