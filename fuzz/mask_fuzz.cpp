// The filter masks: plain, wildcard and regular expression compiled from arbitrary text and
// searched in arbitrary texts. The cached automaton must agree with a fresh one, a valid expression
// stays within its compiled size, and every match contains the literal the quick rejection uses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_util.h"
#include "logs/maska.h"

using namespace vrx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte() % 3;
    const std::string_view mask = in.untilZero();
    if (mode == 0) {
        while (!in.empty()) {
            const std::string_view text = in.untilZero();
            const bool found = logs::plainContains(text, mask);
            VRX_FUZZ_CHECK(found == (text.find(mask) != std::string_view::npos));
        }
        return 0;
    }
    const std::string expression = mode == 1 ? logs::wildcardToRegex(mask) : std::string(mask);
    const logs::Regex cached(expression);
    if (cached.valid()) VRX_FUZZ_CHECK(cached.compiledSize() <= logs::Regex::kMaxCompiled);
    // Many texts through one Regex fill its state cache; each answer is checked against a Regex that
    // has seen no text before.
    while (!in.empty()) {
        const std::string_view text = in.untilZero();
        const bool found = cached.search(text);
        const logs::Regex fresh(expression);
        VRX_FUZZ_CHECK(found == fresh.search(text));
        VRX_FUZZ_CHECK(found == cached.search(text));
        if (!cached.valid()) VRX_FUZZ_CHECK(!found);
        if (found) VRX_FUZZ_CHECK(text.find(cached.requiredLiteral()) != std::string_view::npos);
    }
    return 0;
}
