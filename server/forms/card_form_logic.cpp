/*
 * Checks a deputy form for a nonzero card and convocation, all three names, and both portraits.
 */
#include "server/forms/card_form_logic.h"

namespace rudivi::server {

bool DetailReady(const TDeputyForm& form)
{
    return form.card != 0 && !form.surname.isEmpty() && !form.name.isEmpty() && !form.secName.isEmpty() &&
           form.convocation != 0 && !form.photo.isEmpty() && !form.bigphoto.isEmpty();
}

} // namespace rudivi::server
