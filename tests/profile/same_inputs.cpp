/*
 * Makes a fixed run of name, fur and server saves into one destination. The order counts: player
 * 0's name and the server are each saved twice, and only the later value stays.
 */
#include "same_inputs.h"

#include "save_commands.h"

namespace furnelle::test {

void SaveTheSameInputs(const profile::Destination &destination)
{
    using profile::SaveFur;
    using profile::SaveName;
    using profile::SaveServer;

    SaveName(destination, {true, false, false, false}, u"first, then replaced");
    SaveName(destination, {true, false, false, false}, u"KEL||VOR ||ZU");
    SaveName(destination, {false, true, false, false}, u"say \"hi\" C:\\path\\ |end\\ [x] ;y");
    SaveName(destination, {false, false, true, false}, u"");
    SaveName(destination, {false, false, false, true},
             u"J\u00e4zz \u2713 \U0001F407 \\x41 \\\\x00e9\u00e9"
             u"0 tab\there\r\n\x01\x1b\x7f");

    // One byte per box is kept, the low eight bits: 256, -1, 300 and 95 end as 00, ff, 2c and 5f.
    SaveFur(destination, {true, false, false, false}, {u"256", u"-1", u"300", u"95"});
    SaveFur(destination, {false, true, false, false}, {u"12", u"34", u"56", u"78"});
    SaveFur(destination, {false, false, true, false}, {u"0", u"0", u"0", u"0"});
    SaveFur(destination, {false, false, false, true},
            {u" 7", u"$10", u"-2147483648", u"2147483647"});

    SaveServer(destination, u"example.org");
    SaveServer(destination, u"");
}

} // namespace furnelle::test
