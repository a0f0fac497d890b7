/*
 * Builds the localized texts of the exceptions that Targets throws at its upper and lower limits,
 * filling the placeholders from the exception's members.
 */
#include "tunedeck/Exceptions.h"

#include "qelcore/Localizer.h"
#include "tunedeck/Transcoder.h"

namespace QVT {

QVTMessageException::~QVTMessageException() = default;

zereviz::UTF16String MaxTargetExceeded::GetMessage() const
{
    // A maximum of 8 with the noun Audiences reads "You cannot add more than 8 Audiences."
    return zereviz::config::Localize("$$$/QVTTuneDeck/MaxAudienceExceeded=You cannot add more than @0 @1.",
                                     {zereviz::utility::NumberToString(mMaximum), mNoun});
}

zereviz::UTF16String AtleastOneTargetNeeded::GetMessage() const
{
    return zereviz::config::Localize("$$$/QVTTuneDeck/AudienceMinRequired=You must have at least one @0 selected.",
                                     {mNoun});
}

zereviz::UTF16String IntToUTF16String(int32_t value) { return zereviz::utility::NumberToString(value); }

} // namespace QVT
