#pragma once
// Choosing the best of the windows a search meets from their facts, reading
// each fact only when the decision needs it and at most once per search.
//
// The walk meets a window, asks whether it is visible, then reads its title
// and the rule of its owner's path (the path is looked up for every visible
// window, whatever the title gives, so that its diagnostic lines appear for
// each, in the walk's order). The choice then reads a window's nesting depth
// only when the title does not decide, its client area only when both
// matches tie with the best's or it becomes the best, and its window
// rectangle (the desktop test) last. The facts of a window (its parent,
// whether its class ends a climb, its client rectangle, whether its window
// rectangle lies on the desktop) are kept for the rest of the search, so a
// window's own reads serve the climbs of its descendants, and siblings share
// their parent's. A kept fact is the answer the system gave when it was read;
// for a window moved or destroyed later in the search it is what a read a
// moment earlier would have given.

#include <cstdint>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/selection_rule.h"

namespace hookhelper {

// A client rectangle as the system gives it.
struct ClientRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Width times height in 64 bits: the area the selection compares.
[[nodiscard]] constexpr int64_t areaOf(const ClientRect& rect) noexcept {
    return (int64_t{rect.right} - rect.left) * (int64_t{rect.bottom} - rect.top);
}
// Width times height wrapped at 32 bits: the area the nesting depth compares.
[[nodiscard]] constexpr uint32_t wrappedAreaOf(const ClientRect& rect) noexcept {
    return static_cast<uint32_t>(int64_t{rect.right} - rect.left) *
           static_cast<uint32_t>(int64_t{rect.bottom} - rect.top);
}

// What the search looks for.
struct SearchTarget {
    std::u16string titlePattern;
    int32_t level = 0;       // the nesting depth of a level match
    int64_t targetArea = 0;  // target width times target height
};

// The choice reads a Source: the one read of each fact, from the system or
// from a scene. Source::Window is a handle type whose value-initialised state
// names no window; the reads are:
//   bool visible(Window)                       visible, it and its ancestors
//   std::u16string title(Window)               at most 99 code units
//   std::optional<bool> ownerUsesPrefixRule(Window)
//                                              the owner's path turns on the
//                                              title-prefix rule; looks the
//                                              path up (and prints its lines);
//                                              empty when the window is gone
//   Window parent(Window)                      none: the value-initialised one
//   bool endsClimb(Window)                     its class stops a climb
//   std::optional<ClientRect> clientRect(Window)   empty when it cannot be read
//   bool onDesktop(Window)                     its window rectangle overlaps
//                                              the desktop; false when it
//                                              cannot be read
template <typename Source>
class WindowChoice {
public:
    using Window = typename Source::Window;

    explicit WindowChoice(Source& source, SearchTarget target = {}) : source_(source), target_(std::move(target)) {}

    // Meets one window, in the order of the walk: reads its visibility, and
    // for a visible one its title and its owner's path (whose lines are
    // printed now, in the walk's order). Raises std::bad_alloc when the
    // window cannot be kept.
    void score(Window window) {
        if (!source_.visible(window)) return;
        const std::u16string title = source_.title(window);
        const std::optional<bool> prefixRule = source_.ownerUsesPrefixRule(window);
        if (!prefixRule) return;  // destroyed since it was listed
        const bool titleMatch = title == target_.titlePattern ||
                                (*prefixRule && titlePrefixMatches(target_.titlePattern, title));
        met_.push_back({window, titleMatch});
    }

    // The window the selection table chooses among the visible windows met,
    // in their order: the best so far is replaced only by a window the table
    // prefers that lies on the desktop; value-initialised when none
    // qualified. Raises std::bad_alloc when a fact cannot be kept.
    //
    // A window with both matches on the desktop replaces any best but one
    // with both matches, so the first such window is the best when it is met,
    // whatever came before it, and after it only windows with the title
    // count: the title matches found during the walk are looked at first,
    // and the windows before the first of them with the level on the desktop
    // are never read again.
    [[nodiscard]] Window best() {
        if (decided_) return bestWindow_;
        decided_ = true;
        size_t next = 0;
        for (size_t index = 0; index < met_.size(); ++index) {
            const Met& candidate = met_[index];
            if (candidate.title && levelMatches(candidate.window) && onDesktopOf(candidate.window) &&
                clientOf(candidate.window)) {
                keep(candidate.window, {true, true});
                next = index + 1;
                break;
            }
        }
        for (; next < met_.size(); ++next) consider(met_[next]);
        return bestWindow_;
    }

    // The nesting depth of `window`, climbing at most `limit` steps. A step
    // from a window to its parent is taken when the parent exists, both
    // client rectangles can be read, the parent's client area is at least the
    // window's (unsigned 32-bit), the parent lies on the desktop and the
    // window's class does not end climbs. The tests only read, so they are
    // asked cheapest first: a parent's facts are usually known already.
    [[nodiscard]] int32_t nestingDepth(Window window, int64_t limit = INT32_MAX) {
        int32_t depth = 0;
        for (Window current = window; depth < limit; ++depth) {
            const Window parent = parentOf(current);
            if (parent == Window{}) break;
            const std::optional<ClientRect>& own = clientOf(current);
            if (!own) break;
            const uint32_t ownArea = wrappedAreaOf(*own);
            const std::optional<ClientRect>& up = clientOf(parent);
            if (!up || ownArea > wrappedAreaOf(*up)) break;
            if (!onDesktopOf(parent) || endsClimbOf(current)) break;
            current = parent;
        }
        return depth;
    }

private:
    struct Met {
        Window window;
        bool title;  // its title matches, exactly or by the prefix rule
    };

    // The selection table for one window met, reading its depth only when
    // the title does not decide, its area only when both matches tie, and
    // its desktop test last.
    void consider(const Met& met) {
        const Window window = met.window;
        WindowMatches candidate{met.title, false};
        // Worse in the title: discarded whatever its depth and area.
        if (best_.title && !candidate.title) return;
        // Better in the title than a best without a level match goes on
        // whatever its depth; else the depth decides or ties.
        const bool titleDecides = candidate.title && !best_.title && !best_.level;
        if (!titleDecides) {
            candidate.level = levelMatches(window);
            if (best_.level && !candidate.level) return;
            const bool betterInOne = (candidate.title && !best_.title) || (candidate.level && !best_.level);
            if (!betterInOne) {
                const std::optional<ClientRect>& client = clientOf(window);
                if (!client || !isCloser(areaOf(*client), bestArea_, target_.targetArea)) return;
            }
        }
        // A minimised window is kept far outside every monitor and fails here.
        if (!onDesktopOf(window) || !clientOf(window)) return;  // no client: destroyed
        if (titleDecides) candidate.level = levelMatches(window);
        keep(window, candidate);
    }

    void keep(Window window, WindowMatches matches) {
        bestWindow_ = window;
        bestArea_ = areaOf(*clientOf(window));
        best_ = matches;
    }

    // What is known of one window; an empty optional is a fact not read yet.
    struct Known {
        std::optional<Window> parent;
        std::optional<bool> endsClimb;
        std::optional<std::optional<ClientRect>> client;
        std::optional<bool> onDesktop;
    };

    // The fact `slot` of `window`, read from the source the first time.
    template <typename Fact, typename Read>
    const Fact& remembered(Window window, std::optional<Fact> Known::*slot, Read read) {
        std::optional<Fact>& known = known_[window].*slot;
        if (!known) known = (source_.*read)(window);
        return *known;
    }
    Window parentOf(Window window) { return remembered(window, &Known::parent, &Source::parent); }
    bool endsClimbOf(Window window) { return remembered(window, &Known::endsClimb, &Source::endsClimb); }
    const std::optional<ClientRect>& clientOf(Window window) {
        return remembered(window, &Known::client, &Source::clientRect);
    }
    bool onDesktopOf(Window window) { return remembered(window, &Known::onDesktop, &Source::onDesktop); }

    // Whether the nesting depth of `window` is the level: the climb goes at
    // most one step past it, since further steps cannot change the answer.
    bool levelMatches(Window window) { return nestingDepth(window, int64_t{target_.level} + 1) == target_.level; }

    Source& source_;
    SearchTarget target_;
    Window bestWindow_{};
    int64_t bestArea_ = 0;  // client area of the best window
    WindowMatches best_;    // the best window's matches
    std::vector<Met> met_;  // the visible windows, in the order met
    bool decided_ = false;
    std::unordered_map<Window, Known> known_;
};

}  // namespace hookhelper
