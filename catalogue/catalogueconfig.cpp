/*
 * Fills the fixed tables of the catalogue once and hands them out as one shared, read-only object.
 * makeConfig assigns the fields one after another, from single GUIDs to hashes, sets and lists of
 * file names, and config() keeps the result for the life of the process. Callers get a reference
 * to that one instance, so a value changed here reaches all of them. Several GUIDs occur in more
 * than one table, and nothing ties those entries together: a product that is added or removed has
 * to be followed through each table by hand.
 */
#include "catalogue/catalogueconfig.h"

namespace catalogue {

namespace {

CatalogueConfig makeConfig()
{
    CatalogueConfig c;
    // This GUID is also in noPictureProductGuids below.
    c.excludedProductGuid = QStringLiteral("14a03569-d26b-4496-92e5-dfe8cb1855fe");
    c.plainFilesProductGuid = QStringLiteral("096d3737-42f9-4039-8320-a4737c2b3abe");
    // The same three GUIDs stand in noPictureProductGuids; a change to one list does not carry
    // over to the other.
    c.alwaysHiddenProductGuids = {QStringLiteral("9623d7cf-a9ae-4a34-a544-99c7001d9a88"),
                                  QStringLiteral("bc1e3ac1-c27d-44ec-b72c-2c2678629522"),
                                  QStringLiteral("059a91e1-c527-4279-91c3-42505f877031")};
    c.replacementSkipGuids = {QStringLiteral("32b7228f-cd4a-4557-bd24-b39645cf8aa4"),
                              QStringLiteral("e91b4ad1-69fc-4360-9f5c-a32ebad5ccc2")};

    // The order matters, because the second text is the beginning of the first. With the short one
    // replaced first, "KALRION-ized Collections" would become "Kalrion Collections" and the longer
    // entry would no longer match.
    c.productLineRenames = {
        {QStringLiteral("KALRION-ized Collections"), QStringLiteral("Kalrion Series")},
        {QStringLiteral("KALRION-ized"), QStringLiteral("Kalrion")},
    };

    // The versions are kept as text and have to be compared number by number: as plain strings
    // "2.4.10" would sort before "2.4.9". Each key here also has an entry in preferenceFileNames.
    c.minimumOsTable = {
        {QStringLiteral("181e290a-ae9a-4169-8a0c-510089ce5ef7"), QStringLiteral("3.0.0")},
        {QStringLiteral("b313fc7e-8db9-492c-903c-2ac9316774fe"), QStringLiteral("2.4.10")},
        {QStringLiteral("a9b3d1a2-43f9-400c-ba98-666ace1c9c17"), QStringLiteral("1.9.0")},
        {QStringLiteral("168e5087-af89-4f5b-9c2c-0ac2cda95957"), QStringLiteral("5.0.0")},
        {QStringLiteral("fd802060-55e8-43eb-acb9-185ed822e2f9"), QStringLiteral("4.2.0")},
        {QStringLiteral("68f22599-ccdf-440b-9cb5-3ec017d7ab26"), QStringLiteral("2.0.0")},
        {QStringLiteral("b31a5bf3-71f9-40cf-801f-e4fcce06294d"), QStringLiteral("1.5.2")},
        {QStringLiteral("b3642b19-3279-4637-816c-f5c51801fd9a"), QStringLiteral("3.3.0")},
        {QStringLiteral("18f918e2-4a8b-4188-8be1-9514a28a0aaa"), QStringLiteral("7.0.0")},
        {QStringLiteral("e71b8703-96ac-428f-8bb1-e330f38d2e64"), QStringLiteral("6.1.0")},
        {QStringLiteral("e9a51fb2-a7c8-4e4b-93f1-8766336c7fcd"), QStringLiteral("2.2.2")},
        {QStringLiteral("d52d5759-eec7-4db5-bc98-81b15c41d5c5"), QStringLiteral("1.0.0")},
    };

    // The key is the newer product and the list holds the older ones, so the direction must not be
    // swapped. The first entry replaces three products, the others one each.
    c.replacementTable = {
        {QStringLiteral("e474e007-b2aa-40b4-b854-0d95a502a86a"),
         {QStringLiteral("800a4c94-16f5-41ee-9e9d-19e796d2f9e0"),
          QStringLiteral("32f9e2b0-8677-45f2-adb9-ce1be14cd8df"),
          QStringLiteral("44941663-a9a9-47c1-9bb3-8b9c1de83405")}},
        {QStringLiteral("ea9238eb-f9f3-465b-80f1-de02ce359204"),
         {QStringLiteral("613b030a-323b-4eaf-b810-9a544ff1a001")}},
        {QStringLiteral("3eb17c27-5c83-4a51-a22b-a4d70746a9ba"),
         {QStringLiteral("98eb7bce-235a-4280-b905-67c27bd6aa42")}},
        {QStringLiteral("5b7d3b0f-4de8-444e-ae00-12819a0c1b76"),
         {QStringLiteral("e0408802-dd93-4a0c-9581-460b35bb0a85")}},
    };

    c.bundleProductGuids = {
        QStringLiteral("3051b390-0334-401b-85ab-0090b2beca81"), QStringLiteral("a5e27d6e-045d-464a-ab4c-f14cc72ec6f0"),
        QStringLiteral("abddfcd9-e789-4d2b-8ec8-6d6c5539b994"), QStringLiteral("5fe7e49d-4e5e-4d41-9e5d-c5989ec9b42f"),
        QStringLiteral("4a05ae87-63a0-4b05-8701-f8ad609d99cc"), QStringLiteral("7d1f3b5c-fff8-4b3b-adc1-383d20783d88"),
        QStringLiteral("980bcb4c-6c42-4e40-af73-07300dc749b0"), QStringLiteral("18923f65-65d3-4198-bf92-64ffbf0e5eee"),
        QStringLiteral("ce400e5a-3ecc-444d-b0f5-fafefb2114c0"), QStringLiteral("9a6a1942-e46a-4459-96cc-725cfab0861c")};
    c.ownHeroZoProductGuids = {QStringLiteral("72346c38-e3b7-4827-9ed7-73c7ab935923"),
                               QStringLiteral("6148e544-d4cd-4c70-88ae-360c727b5109")};
    // Holds the three always hidden products and, last, the excluded one.
    c.noPictureProductGuids = {
        QStringLiteral("9623d7cf-a9ae-4a34-a544-99c7001d9a88"), QStringLiteral("bc1e3ac1-c27d-44ec-b72c-2c2678629522"),
        QStringLiteral("059a91e1-c527-4279-91c3-42505f877031"), QStringLiteral("14a03569-d26b-4496-92e5-dfe8cb1855fe")};

    c.patchPrefixProductGuid = QStringLiteral("6d29e99b-8445-43c9-9393-9704cbcd2231");
    // Matches "KZX", exactly four digits and an underscore, as in "KZX0123_"; "KZX123_" does not
    // match. The pattern has no anchor, so by itself it would also match in the middle of a name.
    c.patchPrefixPattern = QRegularExpression(QStringLiteral("KZX\\d{4}_"));

    // Names are given without folder or extension. Some are shared: "Velora" is listed for two
    // products and so is "Kestrin Player", so a file name alone does not tell which of them it
    // belongs to. The last entry is the only one whose GUID is missing from minimumOsTable.
    c.preferenceFileNames = {
        {QStringLiteral("181e290a-ae9a-4169-8a0c-510089ce5ef7"),
         {QStringLiteral("Velora"), QStringLiteral("Velora Standalone")}},
        {QStringLiteral("b313fc7e-8db9-492c-903c-2ac9316774fe"), {QStringLiteral("Velora")}},
        {QStringLiteral("a9b3d1a2-43f9-400c-ba98-666ace1c9c17"),
         {QStringLiteral("Kestrin Player"), QStringLiteral("Kestrin Player Standalone"),
          QStringLiteral("KestrinPlayer"), QStringLiteral("KestrinPlayerStandalone")}},
        {QStringLiteral("168e5087-af89-4f5b-9c2c-0ac2cda95957"), {QStringLiteral("Kestrin Player")}},
        {QStringLiteral("fd802060-55e8-43eb-acb9-185ed822e2f9"),
         {QStringLiteral("Ondra"), QStringLiteral("Ondra Standalone")}},
        {QStringLiteral("68f22599-ccdf-440b-9cb5-3ec017d7ab26"), {QStringLiteral("Marquel")}},
        {QStringLiteral("b31a5bf3-71f9-40cf-801f-e4fcce06294d"), {QStringLiteral("Tessary")}},
        {QStringLiteral("b3642b19-3279-4637-816c-f5c51801fd9a"),
         {QStringLiteral("Brauna Synth"), QStringLiteral("Brauna Synth Standalone")}},
        {QStringLiteral("18f918e2-4a8b-4188-8be1-9514a28a0aaa"), {QStringLiteral("Orvel FX")}},
        {QStringLiteral("e71b8703-96ac-428f-8bb1-e330f38d2e64"), {QStringLiteral("Lumin Reverb")}},
        {QStringLiteral("e9a51fb2-a7c8-4e4b-93f1-8766336c7fcd"),
         {QStringLiteral("Caldor Piano"), QStringLiteral("Caldor Piano Standalone")}},
        {QStringLiteral("d52d5759-eec7-4db5-bc98-81b15c41d5c5"), {QStringLiteral("Sorrel Drums")}},
        {QStringLiteral("936d0e1e-83c0-4da8-b197-d4e2e8d5b9e3"), {QStringLiteral("Pikra")}},
    };
    c.companionSoftwareA = QStringLiteral("6f1c2a8e-3b47-4d2e-9a51-0c8d7e4b2f10");
    c.companionSoftwareB = QStringLiteral("a93e5d02-7c1f-4b68-8e24-5d1f0b6c9a37");
    c.mixerHostGuid = QStringLiteral("3c8e1f57-92ad-4b06-b7e1-5a04c9d2e813");
    c.mixerChannelSetsGuid = QStringLiteral("d41b7a90-6e25-4f8c-a3d7-12e9f0b54c6a");
    c.mixerAddOnGuid = QStringLiteral("8a5f02c4-1db9-47e3-9c60-e7b3a4d81f25");
    // The two GUIDs are not interchangeable: the first product takes the place of the second. This
    // pair is kept apart from replacementTable, which contains neither.
    c.replacingSoftwareGuid = QStringLiteral("f09d3e6b-5a12-4c78-8e4f-b2c1d7a06e39");
    c.replacedSoftwareGuid = QStringLiteral("27b6c8d1-e4f3-4a90-b15e-9d8c2f7a03b4");
    c.unionDependenciesGuid = QStringLiteral("b7e40c12-9f3a-4d65-a8b1-6c2e5f90d7a3");
    // The trigger is the library being installed, the owner the one whose folder loses the volumes
    // named below. Swapping them would point the removal at the wrong library.
    c.trumpetRemovalTriggerGuid = QStringLiteral("5e2a9c7f-0b48-4e13-9d6a-f1c3b8e72a05");
    c.trumpetOwnerGuid = QStringLiteral("c6d1f803-2a7e-4b59-8f14-a9e0d3b6c572");
    c.trumpetProductName = QStringLiteral("Kalrion Brass Trumpets");
    // Builds each name as set, space, volume and extension, for example "Trumpet Solo" and "Room
    // Mix" give "Trumpet Solo Room Mix.kavolume". The spaces and hyphens are part of the file
    // names, so an edit to a word here changes two names, one per set.
    for (const char *set : {"Trumpet Solo", "Trumpet Ensemble"}) {
        const QString base = QLatin1String(set);
        for (const char *volume : {"Room Mix", "Close", "Mid", "Main", "Main-C", "Surround", "High", "High Surround",
                                   "Patches", "Patches Update", "Volumes Update"})
            c.trumpetVolumeNames += base + QLatin1Char(' ') + QLatin1String(volume) + QStringLiteral(".kavolume");
    }
    // 2 x 11 above and the two sets' four mic-position updates each: 30 names.
    for (const char *set : {"Trumpet Solo", "Trumpet Ensemble"}) {
        // Adds names such as "Trumpet Ensemble Mid Update.kavolume". Only four positions have an
        // update of their own; "Patches Update" and "Volumes Update" already come from the loop
        // above, and repeating them here would put duplicates in the list.
        for (const char *update : {"Close Update", "Mid Update", "Main Update", "Surround Update"})
            c.trumpetVolumeNames += QLatin1String(set) + QLatin1Char(' ') + QLatin1String(update)
                + QStringLiteral(".kavolume");
    }
    // The product and component GUIDs belong together: the file names below apply to this one
    // component, not to the whole library.
    c.extraVolumesProductGuid = QStringLiteral("9e4d2b61-7c0a-4f38-b5e2-d16a8c3f9047");
    c.extraVolumesComponentGuid = QStringLiteral("4a7c9e02-d5b1-4386-a0f7-2e8b6d1c5f93");
    // The numbers are 01, 06 and 07 with a gap between, so a loop over a range would name files
    // that do not belong here.
    c.extraVolumeNames = {QStringLiteral("Strings Patches Update 01.kavolume"),
                          QStringLiteral("Strings Patches Update 06.kavolume"),
                          QStringLiteral("Strings Patches Update 07.kavolume")};

    return c;
}

} // namespace

// The reference stays valid until static objects are destroyed at exit, so callers can keep it
// without copying the tables.
const CatalogueConfig &config()
{
    // C++ runs the initialiser of a local static once, even when several threads make the first
    // call together. As the object is const afterwards, reading its tables needs no lock.
    static const CatalogueConfig instance = makeConfig();
    return instance;
}

} // namespace catalogue
