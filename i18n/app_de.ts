<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Backend</name>
    <message>
        <source>Creating support file... Please wait.</source>
        <translation>Supportdatei wird erstellt... Bitte warten.</translation>
    </message>
    <message>
        <source>Scanning content... This can take several minutes!
IMPORTANT: Do not interrupt the scan process.</source>
        <translation>Inhalte werden durchsucht... Dies kann mehrere Minuten dauern!
WICHTIG: Unterbrechen Sie den Suchvorgang nicht.</translation>
    </message>
    <message>
        <source>The support file could not be created.</source>
        <translation>Die Supportdatei konnte nicht erstellt werden.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error on starting the helper app.</source>
        <translation>Fehler beim Starten der Hilfsanwendung.</translation>
    </message>
    <message>
        <source>If you want to install our products you need to allow running the helper app.</source>
        <translation>Um unsere Produkte zu installieren, müssen Sie die Ausführung der Hilfsanwendung erlauben.</translation>
    </message>
</context>
</TS>
