// Each program closed from its close box or Exit while its reconnect item searches, or (Varnis2) while
// Reconnect shows what it found: the program ends and the instrument's port is free (a stopped search does
// not open it again for its "id"). VarnisRM takes its found text down at once, so it has no moment to close
// while it is shown.
#include "support/CloseDuringSearch.h"

namespace varnis::test
{
namespace
{

const ProcessProgram Varnis2{"Varnis2", VARNIS2_PROGRAM, "&Reconnect"};
const ProcessProgram VarnisRM{"VarnisRM", VARNISRM_PROGRAM, "&ReConnect"};

TEST_P(CloseDuringSearch, EndsTheProgramAndFreesThePort)
{
    run(QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CloseDuringSearch,
    ::testing::Values(CloseCase{&Varnis2, "CloseBoxInTheSearchPause", "st", 2, "close"},
                      CloseCase{&Varnis2, "CloseBoxWhileFoundIsShown", "id", 2, "close"},
                      CloseCase{&Varnis2, "ExitInTheSearchPause", "st", 2, "choose E&xit"},
                      CloseCase{&VarnisRM, "CloseBoxInTheSearchPause", "st", 2, "close"},
                      CloseCase{&VarnisRM, "ExitInTheSearchPause", "st", 2, "choose E&xit"}),
    closeCaseName);

} // namespace
} // namespace varnis::test
