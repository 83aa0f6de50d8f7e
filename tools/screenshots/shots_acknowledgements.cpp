// The list of alarm acknowledgements and its reason dialog.
#include "gui/acknowledgements/acknowledgement_dialogs.h"
#include "operators/acknowledgement.h"
#include "operators/audit.h"
#include "shots.h"
#include "text/cz.h"

namespace {

std::string dispatcher() {
    return "Dispečer"_cz;
}
std::string guard() {
    return "Novák"_cz;
}

// A few answers of two operators: confirmed pictures, a silenced sound, a false alarm with its reason.
void sampleAnswers() {
    using vrx::TABPOTVRZ;
    // The operator source decides whose name each acknowledgement carries. Switching it between
    // writes gives entries of two operators, and setting it back to nullptr at the end leaves no
    // shot operator behind for later code.
    vrx::setCurrentOperatorSource(dispatcher);
    // must() ends the program on any failed write, so a picture is never taken of a partial list.
    vrx::shots::must(vrx::operators::writeAcknowledgement({1204, "POPLACH*"}, TABPOTVRZ::kConfirmed, 42),
                     "acknowledgement 1");
    vrx::shots::must(vrx::operators::writeAcknowledgement({1206, "PORUCHA NAPAJENI"}, TABPOTVRZ::kSilenced, 8),
                     "acknowledgement 2");
    vrx::setCurrentOperatorSource(guard);
    vrx::shots::must(vrx::operators::writeAcknowledgement({1206, "PORUCHA NAPAJENI"}, TABPOTVRZ::kConfirmed, 1260),
                     "acknowledgement 3");
    vrx::shots::must(vrx::operators::writeAcknowledgement({1311, "Dvere*otevreny"}, TABPOTVRZ::kConfirmed, 75),
                     "acknowledgement 4");
    std::string error;
    vrx::shots::must(vrx::operators::setAcknowledgementReason(4, "Kontrola objektu, dveře zavřel údržbář"_cz, true,
                                                              error),
                     "reason");
    vrx::shots::must(vrx::operators::setAcknowledgementReason(3, "Výpadek sítě ověřen u dodavatele"_cz, false, error),
                     "reason");
    vrx::setCurrentOperatorSource(nullptr);
}

}  // namespace

VRX_SHOT("441_potvrzeni_alarmu") {
    sampleAnswers();
    vrx::gui::DLGPOTVRZENI d(ctx.station);
    ctx.save(&d, "441_potvrzeni_alarmu");
}

VRX_SHOT("442_duvod_potvrzeni") {
    sampleAnswers();
    std::vector<vrx::TABPOTVRZ::Record> entries;
    std::string error;
    // The reason dialog is built only when exactly the four entries written by sampleAnswers are
    // read back. Any other count ends the program, and entries[3] is then the fourth entry read.
    vrx::shots::must(vrx::operators::readAcknowledgements(entries, error) && entries.size() == 4, "list");
    vrx::gui::DLGDUVOD d(ctx.station, entries[3]);
    ctx.save(&d, "442_duvod_potvrzeni");
}
