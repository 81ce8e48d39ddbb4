// The real helper under a bounded storm: thousands of well-formed requests
// over many connections from several client threads at once, mixed with
// abusive clients of every kind. Every reply is checked against the window the
// test knows. Afterwards the helper must still answer, hold no more handles
// and no more memory than after warming up, and unhook and exit 0 when the
// watched farm ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/window_farm_client.h"
#include "tests/soak/abusive_messages.h"
#include "tests/soak/process_usage.h"
#include "tests/soak/storm_clients.h"
#include "tests/support/helper_run.h"

namespace hookhelper {

namespace {

constexpr int rounds = 3;
constexpr int wellFormedConnectionsPerRound = 34;
constexpr int maxRequestsPerConnection = 100;
constexpr int clientThreads = 3;
constexpr int warmUpRequests = 200;
constexpr DWORD holdMs = 1500;
constexpr int waitersBehindHolder = 3;
constexpr unsigned seed = 20240508;

// Margins: over the storm's 5000 and more requests a leak of one handle per
// 100 requests, or of one small heap block per request, goes beyond them on
// Windows and under Wine alike.
// - Handles are counted exactly on both (tests/support/handle_count.h).
// - Private memory is the commit charge. Windows reports it as PrivateUsage
//   and, since Windows 8, as PagefileUsage too (Windows 7 leaves PagefileUsage
//   0); Wine reads PrivateUsage as 0 and counts the anonymous pages touched in
//   PagefileUsage. The larger of the two is the figure on every system. A
//   leaked block of 24 bytes takes at least 32 on 64-bit Windows, whose heap
//   blocks are 16-byte aligned (MEMORY_ALLOCATION_ALIGNMENT): 5000 of them
//   commit 156 KiB or more. Under Wine they added 280 KiB.
// - The working set, the pages resident at the moment, counts code and mapped
//   pages as well. On Windows the memory manager may trim it (under memory
//   pressure) and the pages come back when touched, so its margin is wide: it
//   is there for large leaks of any kind of memory, the commit margin for
//   small heap blocks.
constexpr long handleMargin = 2;
constexpr uint64_t privateMemoryMargin = 128 * 1024;
constexpr uint64_t workingSetMargin = 512 * 1024;

FarmScene soakScene() {
    return {
        {.name = "main", .title = L"Main", .clientWidth = 800, .clientHeight = 600},
        {.name = "panel", .parent = "main", .title = L"Panel", .clientWidth = 400, .clientHeight = 300},
        {.name = "other", .title = L"Other", .clientWidth = 300, .clientHeight = 200, .x = 50, .y = 50},
        {.name = "settings", .title = L"Settings", .clientWidth = 640, .clientHeight = 480, .x = 100, .y = 100},
    };
}

struct KnownRequest {
    std::u16string text;  // without its NUL
    int32_t reply;
};

// The well-formed requests of the storm. A top-level window's level match
// beats a title match inside another window, so the panel's own request and a
// title no window has both go to the closest top-level window by area.
std::vector<KnownRequest> knownRequests(const SceneAnswers& scene) {
    const uint32_t id = scene.processId;
    return {
        {closestWindowRequest(id, u"800,600,Main"), scene.main},
        {closestWindowRequest(id, u"300,200,Other"), scene.other},
        {closestWindowRequest(id, u"640,480,Settings"), scene.settings},
        {closestWindowRequest(id, u"400,300,Panel"), scene.other},
        {closestWindowRequest(id, u"1,1,Nothing"), scene.other},
        {closestWindowRequest(id, u"700,500,"), scene.settings},
        {u"GetClosestWin " + decimalText(int64_t{id} + 4294967296ll) + u" 800,600,Main", scene.main},
        {u"  GetClosestWin   " + decimalText(id) + u"   640,480,Settings  extra", scene.settings},
        {closestWindowRequest(4294967295u, u"800,600,Main"), 0},  // no such process
    };
}

// What the storm did, gathered from every client thread.
class Tally {
public:
    void add(const std::string& kind, const ClientOutcome& outcome) {
        const std::lock_guard lock(mutex_);
        requestsAnswered_ += outcome.answered;
        survived_[kind] += outcome.survived;
        ++clients_[kind];
        if (!outcome.failure.empty()) failures_.push_back(kind + ": " + outcome.failure);
    }
    void fail(const std::string& what) {
        const std::lock_guard lock(mutex_);
        failures_.push_back(what);
    }
    [[nodiscard]] long requestsAnswered() const {
        const std::lock_guard lock(mutex_);
        return requestsAnswered_;
    }
    [[nodiscard]] bool anyFailure() const {
        const std::lock_guard lock(mutex_);
        return !failures_.empty();
    }
    [[nodiscard]] std::vector<std::string> failures() const {
        const std::lock_guard lock(mutex_);
        return failures_;
    }
    void print() const {
        std::printf("  %-22s %8s %18s\n", "client kind", "clients", "abusive survived");
        for (const auto& [kind, count] : clients_) {
            std::printf("  %-22s %8d %18d\n", kind.c_str(), count, survived_.at(kind));
        }
    }

private:
    mutable std::mutex mutex_;
    long requestsAnswered_ = 0;
    std::map<std::string, int> clients_;
    std::map<std::string, int> survived_;
    std::vector<std::string> failures_;
};

struct Job {
    std::string kind;
    std::function<ClientOutcome()> run;
};

class Storm {
public:
    Storm(const SceneAnswers& scene, Tally& tally) : scene_(scene), known_(knownRequests(scene)), tally_(tally) {}

    // `count` requests drawn from the known ones, and their replies.
    std::pair<std::vector<std::u16string>, std::vector<int32_t>> draw(int count) {
        std::vector<std::u16string> texts;
        std::vector<int32_t> replies;
        std::uniform_int_distribution<size_t> pick(0, known_.size() - 1);
        for (int index = 0; index < count; ++index) {
            const KnownRequest& request = known_[pick(random_)];
            texts.push_back(request.text);
            replies.push_back(request.reply);
        }
        return {texts, replies};
    }

    // A connection with `count` known requests.
    Job wellFormed(int count) {
        return {"well-formed", [requests = draw(count)] {
                    WaitedConnection connection = connectWithDefaultWait();
                    if (!connection.client) return ClientOutcome{.failure = connection.failure};
                    return sendRequests(*connection.client, requests.first, requests.second);
                }};
    }

    // Each abusive message on one connection behind a known request, whose
    // reply the message must get again or replace by its own.
    Job checked(std::string kind, const std::vector<CheckedMessage>& abusive) {
        std::vector<CheckedMessage> messages;
        std::uniform_int_distribution<size_t> pick(0, known_.size() - 1);
        for (const CheckedMessage& message : abusive) {
            const KnownRequest& request = known_[pick(random_)];
            messages.push_back({messageBytes(request.text), request.reply});
            messages.push_back(message);
        }
        return {std::move(kind), [messages] { return sendCheckedMessages(messages); }};
    }

    Job randomBinary(bool oddLength, std::vector<size_t> sizes) {
        std::vector<CheckedMessage> messages;
        for (size_t size : sizes) messages.push_back({randomBytes(random_, size), std::nullopt, true});
        return checked(oddLength ? "binary, odd length" : "binary, even length", messages);
    }

    // Random sizes of one parity up to the request buffer, its ends included in the first round.
    std::vector<size_t> binarySizes(bool oddLength, bool withEnds) {
        std::uniform_int_distribution<size_t> half(1, requestBufferBytes / 2 - 1);
        std::vector<size_t> sizes;
        if (withEnds) sizes = oddLength ? std::vector<size_t>{1, requestBufferBytes - 1} :
                                          std::vector<size_t>{2, requestBufferBytes};
        while (sizes.size() < 3) sizes.push_back(2 * half(random_) - (oddLength ? size_t{1} : size_t{0}));
        return sizes;
    }

    // `connections` well-formed connections and clients of every abusive kind,
    // in random order; `withEnds`: binary messages of the extreme sizes too.
    std::vector<Job> roundPlan(int connections, bool withEnds) {
        std::vector<Job> jobs;
        std::uniform_int_distribution<int> count(1, maxRequestsPerConnection);
        for (int index = 0; index < connections; ++index) jobs.push_back(wellFormed(count(random_)));
        for (int index = 0; index < 3; ++index) {
            jobs.push_back({"empty message", [] { return sendDroppedMessage({}); }});
        }
        for (size_t size :
             {requestBufferBytes + 1, requestBufferBytes + 2, size_t{9001}, size_t{16384}, size_t{65536}}) {
            jobs.push_back({"oversized message", [bytes = oversizedMessage(scene_, size)] {
                                return sendDroppedMessage(bytes);
                            }});
        }
        for (int index = 0; index < 5; ++index) jobs.push_back({"connect and drop", connectAndDrop});
        for (int index = 0; index < 4; ++index) {
            jobs.push_back({"write and leave", [bytes = messageBytes(known_[static_cast<size_t>(index)].text)] {
                                return writeAndLeave(bytes);
                            }});
        }
        for (bool odd : {false, true}) {
            for (int index = 0; index < 3; ++index) {
                jobs.push_back(randomBinary(odd, binarySizes(odd, withEnds && index == 0)));
            }
        }
        jobs.push_back(checked("lone surrogates", loneSurrogateMessages(scene_)));
        jobs.push_back(checked("NULs at odd places", nulMessages(scene_)));
        std::shuffle(jobs.begin(), jobs.end(), random_);
        return jobs;
    }

    // Runs `jobs` on the client threads, each taking the next job when done
    // with one; after a failure no job is started, so a helper that has gone
    // fails the test at once instead of after every client's time-out.
    void run(const std::vector<Job>& jobs) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < clientThreads; ++thread) {
            threads.emplace_back([&] {
                for (size_t index = next++; index < jobs.size() && !tally_.anyFailure(); index = next++) {
                    tally_.add(jobs[index].kind, jobs[index].run());
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    }

    // One client holds the one instance for a while, idle (after a request
    // when `requestFirst`); the waiters behind it wait with the pipe's
    // default and must all be served once it lets go.
    void holdTheInstance(bool requestFirst) {
        const KnownRequest& first = known_[0];
        const KnownRequest& last = known_[1];
        const UniqueHandle holding(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::thread holder([&] {
            ClientOutcome outcome;
            {
                WaitedConnection connection = connectWithDefaultWait();
                if (!connection.client) {
                    outcome.failure = connection.failure;
                } else {
                    if (requestFirst) outcome = sendRequests(*connection.client, {first.text}, {first.reply});
                    SetEvent(holding.get());
                    Sleep(holdMs);
                    if (outcome.failure.empty()) {
                        const ClientOutcome after = sendRequests(*connection.client, {last.text}, {last.reply});
                        outcome.answered += after.answered;
                        outcome.failure = after.failure;
                    }
                }
            }
            SetEvent(holding.get());
            if (outcome.failure.empty()) outcome.survived = 1;
            tally_.add("holds the instance", outcome);
        });
        std::vector<std::thread> waiters;
        for (int index = 0; index < waitersBehindHolder; ++index) {
            waiters.emplace_back([&, requests = draw(10)] {
                if (WaitForSingleObject(holding.get(), 60000) != WAIT_OBJECT_0) return;
                const ULONGLONG start = GetTickCount64();
                WaitedConnection connection = connectWithDefaultWait();
                const ULONGLONG waited = GetTickCount64() - start;
                if (!connection.client) {
                    tally_.fail("waiter behind the holder: " + connection.failure);
                    return;
                }
                if (connection.expiredWaits != 0) {
                    tally_.fail("waiter behind the holder: " + std::to_string(connection.expiredWaits) +
                                " default waits ran out");
                }
                if (waited < holdMs / 2) {
                    tally_.fail("waiter behind the holder connected after " + std::to_string(waited) +
                                " ms: the instance was not held");
                }
                tally_.add("waits behind a holder",
                           sendRequests(*connection.client, requests.first, requests.second));
            });
        }
        holder.join();
        for (std::thread& waiter : waiters) waiter.join();
    }

    // Requests on one connection after another, on the calling thread.
    void sequential(int requests) {
        const int perConnection = 50;
        for (int done = 0; done < requests; done += perConnection) {
            tally_.add("well-formed", wellFormed(std::min(perConnection, requests - done)).run());
        }
    }

private:
    SceneAnswers scene_;
    std::vector<KnownRequest> known_;
    Tally& tally_;
    std::mt19937 random_{seed};
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t index = 0; index < lines.size() && index < 20; ++index) text += "\n  " + lines[index];
    if (lines.size() > 20) text += "\n  ... " + std::to_string(lines.size() - 20) + " more";
    return text;
}

void printUsage(const char* when, const ProcessUsage& usage) {
    std::printf("  %-7s handles %4ld, private %8llu KiB, pagefile %8llu KiB, working set %8llu KiB\n", when,
                usage.handles, static_cast<unsigned long long>(usage.privateBytes / 1024),
                static_cast<unsigned long long>(usage.pagefileBytes / 1024),
                static_cast<unsigned long long>(usage.workingSetBytes / 1024));
}

// After the last client has gone the helper disconnects and listens again;
// the figures are taken once it has settled there.
ProcessUsage settledUsage(DWORD processId) {
    Sleep(300);
    return measureProcessUsage(processId);
}

// The commit charge as this system reports it (see the margins).
uint64_t committedBytes(const ProcessUsage& usage) { return (std::max)(usage.privateBytes, usage.pagefileBytes); }

int64_t growth(uint64_t before, uint64_t after) { return static_cast<int64_t>(after) - static_cast<int64_t>(before); }

TEST(HelperSoak, ServesEveryRequestThroughAStormOfAbusiveClientsAndLeaksNothing) {
    WindowFarm farm(soakScene());
    HelperRun run;
    run.start({std::to_wstring(farm.processId())});
    ASSERT_TRUE(run.waitUntilServing());
    const auto helperAlive = [&] { return WaitForSingleObject(run.process(), 0) == WAIT_TIMEOUT; };

    const SceneAnswers scene{farm.processId(), replyValueOf(farm.window("main")), replyValueOf(farm.window("other")),
                             replyValueOf(farm.window("settings"))};
    Tally tally;
    Storm storm(scene, tally);
    const auto started = std::chrono::steady_clock::now();

    // Warm-up: requests, and every abusive client once, so that lazy allocations are done.
    storm.sequential(warmUpRequests);
    storm.run(storm.roundPlan(0, false));
    ASSERT_EQ(tally.failures(), std::vector<std::string>{}) << "warm-up:" << joined(tally.failures());
    ASSERT_TRUE(helperAlive());
    const long warmUpAnswered = tally.requestsAnswered();
    const ProcessUsage before = settledUsage(run.processId());

    for (int round = 0; round < rounds; ++round) {
        storm.run(storm.roundPlan(wellFormedConnectionsPerRound, round == 0));
        storm.holdTheInstance(round % 2 == 0);
        ASSERT_EQ(tally.failures(), std::vector<std::string>{})
            << "round " << round << ":" << joined(tally.failures());
        ASSERT_TRUE(helperAlive()) << "round " << round;
    }

    storm.sequential(warmUpRequests);
    ASSERT_EQ(tally.failures(), std::vector<std::string>{}) << "after the storm:" << joined(tally.failures());
    const ProcessUsage after = settledUsage(run.processId());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("\nsoak figures (seed %u, %d client threads)\n", seed, clientThreads);
    std::printf("  well-formed requests answered with the right window: %ld (%ld after the warm-up)\n",
                tally.requestsAnswered(), tally.requestsAnswered() - warmUpAnswered);
    tally.print();
    printUsage("before", before);
    printUsage("after", after);
    std::printf("  growth  handles %+ld, private %+lld bytes, pagefile %+lld bytes, working set %+lld bytes\n",
                after.handles - before.handles,
                static_cast<long long>(growth(before.privateBytes, after.privateBytes)),
                static_cast<long long>(growth(before.pagefileBytes, after.pagefileBytes)),
                static_cast<long long>(growth(before.workingSetBytes, after.workingSetBytes)));
    std::printf("  run time %.1f s, %.1f ms per well-formed request\n", seconds,
                1000.0 * seconds / static_cast<double>(tally.requestsAnswered()));
    std::fflush(stdout);

    EXPECT_GE(tally.requestsAnswered() - warmUpAnswered, 5000);
    EXPECT_LE(std::abs(after.handles - before.handles), handleMargin);
    EXPECT_GT(committedBytes(before), 0u) << "the memory figures must be readable";
    EXPECT_LT(growth(committedBytes(before), committedBytes(after)), static_cast<int64_t>(privateMemoryMargin));
    EXPECT_LT(growth(before.workingSetBytes, after.workingSetBytes), static_cast<int64_t>(workingSetMargin));

    ASSERT_TRUE(helperAlive());
    farm.end();
    EXPECT_EQ(run.waitForExit(), 0u);
    const std::vector<std::string> record = run.hookRecord();
    EXPECT_NE(std::find(record.begin(), record.end(), "UnsetHook"), record.end()) << joined(record);
}

}  // namespace

}  // namespace hookhelper
