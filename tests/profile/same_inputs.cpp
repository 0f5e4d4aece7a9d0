#include "same_inputs.h"

#include "save_commands.h"

namespace furnelle::test {

void SaveTheSameInputs()
{
    using profile::SaveFur;
    using profile::SaveName;
    using profile::SaveServer;

    SaveName({true, false, false, false}, "first, then replaced");
    SaveName({true, false, false, false}, "KEL||VOR ||ZU");
    SaveName({false, true, false, false}, "say \"hi\" C:\\path\\ |end\\ [x] ;y");
    SaveName({false, false, true, false}, "");
    SaveName({false, false, false, true},
             "J\xC3\xA4zz \xE2\x9C\x93 \xF0\x9F\x90\x87 \\x41 \\\\x00e9\xC3\xA9"
             "0 tab\there\r\n\x01\x1b\x7f");

    SaveFur({true, false, false, false}, {"256", "-1", "300", "95"});
    SaveFur({false, true, false, false}, {"12", "34", "56", "78"});
    SaveFur({false, false, true, false}, {"0", "0", "0", "0"});
    SaveFur({false, false, false, true}, {" 7", "$10", "-2147483648", "2147483647"});

    SaveServer("example.org");
    SaveServer("");
}

} // namespace furnelle::test
