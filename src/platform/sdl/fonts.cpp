/*
 * Asks fontconfig for the font file closest to a family name and weight. The configuration is
 * loaded anew on each call, which is slow, so callers do well to keep the result.
 */
#include "platform/sdl/fonts.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace mill::sdl {

std::string findFont(const std::string& family, bool bold) {
    const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(), &FcConfigDestroy);
    if (!config) return {};
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str())), &FcPatternDestroy);
    if (!pattern) return {};
    // The weight must be in the pattern before the two substitutions, which fill in what is still
    // unset; FcFontMatch expects both to have run.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(config.get(), pattern.get(), &result), &FcPatternDestroy);
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return {};
    // `file` points into `match`, so the path is copied into the returned string before the
    // pattern is freed.
    return reinterpret_cast<const char*>(file);
}

}  // namespace mill::sdl
