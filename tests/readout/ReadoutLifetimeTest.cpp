// VarnisRM's two windows end as the program ends them, the history window first: run under
// AddressSanitizer, a touch of anything already gone fails the test.
#include "ReadoutWindowFixture.h"

#include "readout/ReadoutLink.h"
#include "ui/QtDialogs.h"

namespace varnis::test
{
namespace
{

class ReadoutLifetime : public ReadoutWindowTest
{
};

TEST_F(ReadoutLifetime, HistoryWindowEndsFirstAndTheLinkBeforeTheDialogs)
{
    attachInstrument(exampleCooler());
    // As the program has it: the main window's own dialogs, shared with the history window.
    readout::TForm1Options options;
    options.programPath = programPath();
    auto form = std::make_unique<readout::TForm1>(options);
    form->FormCreate();
    auto history = std::make_unique<readout::THForm>(form->dialogs(), form->exceptionDisplay());
    form->show();
    history->show();
    ASSERT_TRUE(form->MButton->isEnabled());

    Dialogs *dialogs = &form->dialogs();
    bool aliveAtHistoryEnd = false, aliveAtLinkEnd = false;
    QObject::connect(history.get(), &QObject::destroyed,
                     [&] { aliveAtHistoryEnd = dynamic_cast<QtDialogs *>(dialogs) != nullptr; });
    QObject::connect(&form->link(), &QObject::destroyed,
                     [&] { aliveAtLinkEnd = dynamic_cast<QtDialogs *>(dialogs) != nullptr; });

    history.reset();
    EXPECT_EQ(readout::HForm, nullptr);
    // Without its history window the main window still reads, and closes without a question.
    form->MButtonClick();
    EXPECT_TRUE(waitUntil([&] { return form->LabelR1->text() != QLatin1String("---"); }));
    EXPECT_TRUE(form->close());

    form.reset();
    EXPECT_TRUE(aliveAtHistoryEnd);
    EXPECT_TRUE(aliveAtLinkEnd);
    EXPECT_EQ(readout::Form1, nullptr);
}

} // namespace
} // namespace varnis::test
