// VarnisRM closed from its close box or Exit while "&ReConnect" searches: the program ends and the
// instrument's port is free (the stopped search does not open it again for its "id").
#include "support/CloseDuringSearch.h"

namespace varnis::test
{
namespace
{

class ReadoutCloseDuringSearch : public CloseDuringSearch
{
protected:
    ReadoutCloseDuringSearch() : CloseDuringSearch(QStringLiteral("VarnisRM")) {}
};

TEST_P(ReadoutCloseDuringSearch, EndsTheProgramAndFreesThePort)
{
    run(QStringLiteral(VARNISRM_PROGRAM), QStringLiteral(VARNIS_OPERATOR_PLUGIN_DIR), "&ReConnect");
}

INSTANTIATE_TEST_SUITE_P(Moments, ReadoutCloseDuringSearch,
                         ::testing::Values(CloseCase{"CloseBoxInTheSearchPause", "st", 2, "close"},
                                           CloseCase{"ExitInTheSearchPause", "st", 2, "choose E&xit"}),
                         closeCaseName);

} // namespace
} // namespace varnis::test
