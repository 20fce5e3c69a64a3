// Varnis2 closed from its close box or Exit while Reconnect searches or shows what it found: the program
// ends and the instrument's port is free.
#include "support/CloseDuringSearch.h"

namespace varnis::test
{
namespace
{

class Varnis2CloseDuringSearch : public CloseDuringSearch
{
protected:
    Varnis2CloseDuringSearch() : CloseDuringSearch(QStringLiteral("Varnis2")) {}
};

TEST_P(Varnis2CloseDuringSearch, EndsTheProgramAndFreesThePort)
{
    run(QStringLiteral(VARNIS2_PROGRAM), QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR), "&Reconnect");
}

INSTANTIATE_TEST_SUITE_P(Moments, Varnis2CloseDuringSearch,
                         ::testing::Values(CloseCase{"CloseBoxInTheSearchPause", "st", 2, "close"},
                                           CloseCase{"CloseBoxWhileFoundIsShown", "id", 2, "close"},
                                           CloseCase{"ExitInTheSearchPause", "st", 2, "choose E&xit"}),
                         closeCaseName);

} // namespace
} // namespace varnis::test
