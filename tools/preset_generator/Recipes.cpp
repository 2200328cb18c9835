/*
 * Gathers the recipes of eight categories into one list and sorts it by category, then name, so
 * the order in which they were added counts only between entries equal in both.
 */
#include "PresetRecipe.h"

#include <algorithm>
#include <cstring>

namespace kv::presetgen
{
std::vector<Recipe> currentRecipes()
{
    std::vector<Recipe> recipes;
    recipes.reserve (160);
    addArpRecipes (recipes);
    addBassRecipes (recipes);
    addChordRecipes (recipes);
    addEffectRecipes (recipes);
    addLeadRecipes (recipes);
    addPadRecipes (recipes);
    addSequenceRecipes (recipes);
    addTextureRecipes (recipes);

    // Resource order: category in the order above, then the name in byte order.
    const juce::StringArray order { "Arps", "Bass", "Chords", "Effects", "Leads", "Pads", "Sequences", "Textures" };
    std::stable_sort (recipes.begin(), recipes.end(), [&order] (const Recipe& a, const Recipe& b)
    {
        // A category absent from the list gives -1 and so sorts ahead of Arps at 0.
        const int ca = order.indexOf (a.category), cb = order.indexOf (b.category);
        if (ca != cb)
            return ca < cb;
        return std::strcmp (a.name.toRawUTF8(), b.name.toRawUTF8()) < 0;
    });
    return recipes;
}
} // namespace kv::presetgen
