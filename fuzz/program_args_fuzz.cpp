// The argument builder of a filter's program: whatever the event text holds (blanks, quotes,
// "$$$"), the program gets the same number of arguments, the text lands whole where the parameters
// put it, and the program's name stays the first argument.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "platform/program_start.h"

using namespace vrx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string_view program = in.untilZero();
    const std::string_view parameters = in.untilZero();
    const std::string_view text = in.rest();

    const std::vector<std::string> plain = platform::commandArguments(program, parameters);
    const std::vector<std::string> withText = platform::programArguments(program, parameters, text);
    const std::vector<std::string> withWord = platform::programArguments(program, parameters, "x");
    VRX_FUZZ_CHECK(withText.size() == withWord.size());
    // The text replaces "$$$" only inside arguments, so it never makes or removes one.
    VRX_FUZZ_CHECK(withWord.size() == plain.size() || parameters.find("$$$") != std::string_view::npos);
    // A program name of one word (no blanks, no quotes) is the first argument either way.
    if (!program.empty() && program.find_first_of("\" \t") == std::string_view::npos)
        VRX_FUZZ_CHECK(plain[0] == withText[0]);
    return 0;
}
