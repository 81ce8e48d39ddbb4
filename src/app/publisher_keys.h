#pragma once
// The publishers a signed helper accepts for its hook library, fixed when the
// helper is built (internal to app/): the SHA-256 of the DER subject public
// key info of each accepted signing certificate. A list, so that a key can
// rotate; empty in a build that names none, whose signed helper then loads no
// hook library. Each program defines the list of its build
// (hookhelper_publisher_keys in src/app/CMakeLists.txt).

#include <array>
#include <span>

namespace hookhelper {

using PublisherKey = std::array<unsigned char, 32>;

[[nodiscard]] std::span<const PublisherKey> acceptedPublisherKeys() noexcept;

}  // namespace hookhelper
