/*
 * Asks fontconfig for the family names of the fonts it lists, copies them out, then sorts them so
 * that equal names stand side by side and std::unique can drop the repeats.
 */
#include "platform/font_families.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>

namespace quarrow {

std::vector<std::string> installed_font_families() {
  std::vector<std::string> families;
  FcPattern* any_font = FcPatternCreate();
  FcObjectSet* family_only = FcObjectSetBuild(FC_FAMILY, nullptr);
  // The empty pattern matches any font, and the null configuration means the current one.
  FcFontSet* fonts = any_font && family_only ? FcFontList(nullptr, any_font, family_only) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n)
      families.emplace_back(reinterpret_cast<const char*>(name));
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (family_only) FcObjectSetDestroy(family_only);
  if (any_font) FcPatternDestroy(any_font);
  std::ranges::sort(families);
  families.erase(std::unique(families.begin(), families.end()), families.end());
  return families;
}

}  // namespace quarrow
