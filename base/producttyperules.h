#pragma once

#include "base/enums.h"

// The questions the program asks of a product's type, answered in one place.
namespace producttype {

// A program with its setup (the player, the editors, tools).
constexpr bool isSoftware(ProductType::Value type)
{
    return type == ProductType::Software;
}

// A VKS archive, read by its host program.
constexpr bool isVks(ProductType::Value type)
{
    return type == ProductType::XQJVKS;
}

// A sample library the player reads from its content folders: ZO, KA or TAL.
constexpr bool isLibrary(ProductType::Value type)
{
    return type == ProductType::ZOLibrary || type == ProductType::KALibrary || type == ProductType::TALPack;
}

// A ZO library: volumes named "zovolume" in its files, "z" in its torrents.
constexpr bool isZoLibrary(ProductType::Value type)
{
    return type == ProductType::ZOLibrary;
}

// A KA library: each "kavolume" file comes as an "x" and a "y" half, updates file by file.
constexpr bool isKaLibrary(ProductType::Value type)
{
    return type == ProductType::KALibrary;
}

// A TAL room pack: files under their own names, lossless content.
constexpr bool isTalPack(ProductType::Value type)
{
    return type == ProductType::TALPack;
}

// Its required sub-components follow the groups of the selected optional ones.
constexpr bool hasRequiredGroups(ProductType::Value type)
{
    return type == ProductType::KALibrary || type == ProductType::XQJVKS;
}

// An update downloads the whole archive again: the update sizes are the full sizes.
constexpr bool updatesWhole(ProductType::Value type)
{
    return type == ProductType::XQJVKS;
}

} // namespace producttype
