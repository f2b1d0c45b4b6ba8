<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>APIXQJ</name>
    <message>
        <source>Checking services...</source>
        <translation>Dienste werden geprüft...</translation>
    </message>
    <message>
        <source>No connection...</source>
        <translation>Keine Verbindung...</translation>
    </message>
    <message>
        <source>Waiting for authentication...</source>
        <translation>Warten auf Anmeldung...</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Updating Orvane Raduziver to Version: </source>
        <comment>task name, version number after colon</comment>
        <translation>Orvane Raduziver wird aktualisiert auf Version: </translation>
    </message>
</context>
<context>
    <name>AboutPage</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Made by the Orvane Raduziver team at XQJ, with Qt, libtorrent, spdlog and the other free software listed in the documentation.</source>
        <translation>Entwickelt vom Orvane-Raduziver-Team bei XQJ, mit Qt, libtorrent, spdlog und weiterer freier Software, die in der Dokumentation aufgeführt ist.</translation>
    </message>
</context>
<context>
    <name>AdditionalsModel</name>
    <message>
        <source>There was an error on getting the data from the server.</source>
        <translation>Beim Abrufen der Daten vom Server ist ein Fehler aufgetreten.</translation>
    </message>
</context>
<context>
    <name>AdditionalsView</name>
    <message>
        <source>Search by name...</source>
        <translation>Nach Namen suchen...</translation>
    </message>
    <message>
        <source>Orvane Raduziver Manual</source>
        <translation>Handbuch zu Orvane Raduziver</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Search Results:</source>
        <translation>Suchergebnisse:</translation>
    </message>
    <message>
        <source>Expand Categories</source>
        <translation>Kategorien aufklappen</translation>
    </message>
    <message>
        <source>Collapse Categories</source>
        <translation>Kategorien zuklappen</translation>
    </message>
    <message>
        <source>No additional downloads match your search.</source>
        <translation>Keine zusätzlichen Downloads passen zu Ihrer Suche.</translation>
    </message>
    <message>
        <source>There are no additional downloads available right now.</source>
        <translation>Derzeit sind keine zusätzlichen Downloads verfügbar.</translation>
    </message>
</context>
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
    <message>
        <source>The support file was saved as:</source>
        <translation>Die Supportdatei wurde gespeichert unter:</translation>
    </message>
</context>
<context>
    <name>BramwickModeView</name>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>macOS</source>
        <translation>macOS</translation>
    </message>
    <message>
        <source>Clear Selection</source>
        <translation>Auswahl aufheben</translation>
    </message>
    <message>
        <source>Windows: Select All</source>
        <translation>Windows: Alle auswählen</translation>
    </message>
    <message>
        <source>macOS: Select All</source>
        <translation>macOS: Alle auswählen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Bramwick Mode</source>
        <translation>Bramwick-Modus</translation>
    </message>
</context>
<context>
    <name>BulkTaskView</name>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Target Location:</source>
        <translation>Zielspeicherort:</translation>
    </message>
    <message>
        <source>Content Location:</source>
        <translation>Speicherort für Inhalte:</translation>
    </message>
    <message>
        <source>Freed up space (Content): </source>
        <translation>Freigegebener Speicher (Inhalte): </translation>
    </message>
    <message>
        <source>Required: </source>
        <comment>Space on Drive</comment>
        <translation>Benötigt: </translation>
    </message>
    <message>
        <source>Freed up space (Software): </source>
        <translation>Freigegebener Speicher (Software): </translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>Available: </source>
        <comment>Space on drive</comment>
        <translation>Verfügbar: </translation>
    </message>
    <message>
        <source>Download Location:</source>
        <translation>Speicherort für Downloads:</translation>
    </message>
    <message>
        <source>Select new download location:</source>
        <translation>Neuen Speicherort für Downloads wählen:</translation>
    </message>
    <message>
        <source>Select new content location:</source>
        <translation>Neuen Speicherort für Inhalte wählen:</translation>
    </message>
    <message>
        <source>Applications Location:</source>
        <translation>Speicherort für Anwendungen:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Change</source>
        <comment>Change download path</comment>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Change</source>
        <comment>Change install path</comment>
        <translation>Ändern</translation>
    </message>
</context>
<context>
    <name>BusyPopup</name>
    <message>
        <source>Scanning...</source>
        <translation>Wird durchsucht...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>CatalogueLogic</name>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installiert</translation>
    </message>
    <message>
        <source>Open Shop</source>
        <translation>Shop öffnen</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
    <message>
        <source>Moving...</source>
        <translation>Wird verschoben...</translation>
    </message>
    <message>
        <source>Copying...</source>
        <translation>Wird kopiert...</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>Wird deinstalliert...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Wird installiert...</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Neu installieren</translation>
    </message>
    <message>
        <source>Locate</source>
        <translation>Lokalisieren</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Show Archive</source>
        <translation>Archiv anzeigen</translation>
    </message>
    <message>
        <source>Delete Preferences</source>
        <translation>Einstellungen löschen</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Im Dateimanager anzeigen</translation>
    </message>
    <message>
        <source>Unhide in view</source>
        <translation>In der Ansicht einblenden</translation>
    </message>
    <message>
        <source>Hide in view</source>
        <translation>In der Ansicht ausblenden</translation>
    </message>
    <message>
        <source>Rollback</source>
        <translation>Rollback</translation>
    </message>
    <message>
        <source>PI Check</source>
        <translation>PI-Prüfung</translation>
    </message>
    <message>
        <source>OA Direct Link</source>
        <translation>OA-Direktlink</translation>
    </message>
    <message>
        <source>Copy Product ID</source>
        <translation>Produkt-ID kopieren</translation>
    </message>
    <message>
        <source>Copy Comp IDs</source>
        <translation>Komponenten-IDs kopieren</translation>
    </message>
    <message>
        <source>Hide hidden products</source>
        <translation>Ausgeblendete Produkte verbergen</translation>
    </message>
    <message>
        <source>Show hidden products</source>
        <translation>Ausgeblendete Produkte anzeigen</translation>
    </message>
    <message>
        <source>You are up to date with your latest purchases.</source>
        <translation>Ihre neuesten Käufe sind auf dem aktuellen Stand.</translation>
    </message>
    <message>
        <source>Congrats! All Orvane products are up-to-date!</source>
        <translation>Glückwunsch! Alle Orvane-Produkte sind auf dem neuesten Stand!</translation>
    </message>
    <message>
        <source>There are no Orvane products installed on this computer yet. Why not start with one of our free instruments? Have a look at the &apos;Not Installed&apos; tab or visit our web shop.</source>
        <translation>Auf diesem Computer sind noch keine Orvane-Produkte installiert. Wie wäre es mit einem unserer kostenlosen Instrumente? Sehen Sie sich den Reiter &apos;Nicht installiert&apos; an oder besuchen Sie unseren Webshop.</translation>
    </message>
    <message>
        <source>All Orvane products were successfully installed. If you want to add components to already installed products, please add those under the &apos;Installed&apos; view tab.</source>
        <translation>Alle Orvane-Produkte wurden erfolgreich installiert. Wenn Sie bereits installierten Produkten Komponenten hinzufügen möchten, tun Sie dies bitte im Reiter &apos;Installiert&apos;.</translation>
    </message>
    <message>
        <source>Oops, something went wrong. Please log out and log in again.</source>
        <translation>Hoppla, da ist etwas schiefgelaufen. Bitte melden Sie sich ab und erneut an.</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Name Asc.</source>
        <translation>Name aufst.</translation>
    </message>
    <message>
        <source>Name Desc.</source>
        <translation>Name abst.</translation>
    </message>
    <message>
        <source>Size Asc.</source>
        <translation>Größe aufst.</translation>
    </message>
    <message>
        <source>Size Desc.</source>
        <translation>Größe abst.</translation>
    </message>
    <message>
        <source>Date Asc.</source>
        <translation>Datum aufst.</translation>
    </message>
    <message>
        <source>Date Desc.</source>
        <translation>Datum abst.</translation>
    </message>
    <message>
        <source>Product Location:</source>
        <translation>Speicherort des Produkts:</translation>
    </message>
    <message>
        <source>Not set</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>No active license</source>
        <translation>Keine aktive Lizenz</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Nicht installiert</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ordner öffnen</translation>
    </message>
</context>
<context>
    <name>ChangelogPopup</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>ComponentDelegate</name>
    <message>
        <source>Uninstall </source>
        <translation>Deinstallieren: </translation>
    </message>
    <message>
        <source>Deselect </source>
        <translation>Abwählen: </translation>
    </message>
    <message>
        <source>Select </source>
        <translation>Auswählen: </translation>
    </message>
    <message>
        <source>Size Download:</source>
        <translation>Downloadgröße:</translation>
    </message>
    <message>
        <source>Size Installed:</source>
        <translation>Installierte Größe:</translation>
    </message>
    <message>
        <source>Installed Version: </source>
        <translation>Installierte Version: </translation>
    </message>
    <message>
        <source>Latest Version: </source>
        <translation>Neueste Version: </translation>
    </message>
</context>
<context>
    <name>CustomBusyIndicator</name>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
</context>
<context>
    <name>DoricoEndpointDelegate</name>
    <message>
        <source>No active license</source>
        <translation>Keine aktive Lizenz</translation>
    </message>
</context>
<context>
    <name>DoricoInstaller</name>
    <message>
        <source>Install pending...</source>
        <translation>Installation ausstehend...</translation>
    </message>
</context>
<context>
    <name>DoricoModel</name>
    <message>
        <source>There was an error on getting the data from the server.</source>
        <translation>Beim Abrufen der Daten vom Server ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>XQJ Default Template</source>
        <translation>XQJ-Standardvorlage</translation>
    </message>
    <message>
        <source>A template with the currently installed products selected.</source>
        <translation>Eine Vorlage, in der die derzeit installierten Produkte ausgewählt sind.</translation>
    </message>
    <message>
        <source>Please set a template name first.</source>
        <translation>Bitte geben Sie zuerst einen Vorlagennamen ein.</translation>
    </message>
    <message>
        <source>A template name must not contain &quot;/&quot;, &quot;\&quot;, &quot;..&quot; or control characters.</source>
        <translation>Ein Vorlagenname darf weder &quot;/&quot;, &quot;\&quot;, &quot;..&quot; noch Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>Please select at least one product.</source>
        <translation>Bitte wählen Sie mindestens ein Produkt aus.</translation>
    </message>
</context>
<context>
    <name>DoricoWizardView</name>
    <message>
        <source>A playback template with that name already exists. Do you want do overwrite it?</source>
        <translation>Eine Wiedergabevorlage mit diesem Namen existiert bereits. Möchten Sie sie überschreiben?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Überschreiben</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Playback Templates:</source>
        <translation>Wiedergabevorlagen:</translation>
    </message>
    <message>
        <source>Delete Template</source>
        <translation>Vorlage löschen</translation>
    </message>
    <message>
        <source>Show Changelog</source>
        <translation>Änderungsprotokoll anzeigen</translation>
    </message>
    <message>
        <source>Search...</source>
        <comment>Searchbar placeholder</comment>
        <translation>Suchen...</translation>
    </message>
    <message>
        <source>Installed products only</source>
        <translation>Nur installierte Produkte</translation>
    </message>
    <message>
        <source>Resource-friendly products</source>
        <translation>Ressourcenschonende Produkte</translation>
    </message>
    <message>
        <source>Instrument Group:</source>
        <translation>Instrumentengruppe:</translation>
    </message>
    <message>
        <source>Select/Deselect all</source>
        <translation>Alle aus-/abwählen</translation>
    </message>
    <message>
        <source>Product</source>
        <translation>Produkt</translation>
    </message>
    <message>
        <source>Instrument Info</source>
        <translation>Instrumenteninfo</translation>
    </message>
    <message>
        <source>Template Name:</source>
        <translation>Vorlagenname:</translation>
    </message>
    <message>
        <source>Template Description:</source>
        <translation>Vorlagenbeschreibung:</translation>
    </message>
    <message>
        <source>Add a template description...</source>
        <translation>Beschreibung der Vorlage hinzufügen...</translation>
    </message>
    <message>
        <source>Save Template</source>
        <translation>Vorlage speichern</translation>
    </message>
    <message>
        <source>Dorico Wizard Changelog:</source>
        <translation>Änderungsprotokoll des Dorico Wizard:</translation>
    </message>
</context>
<context>
    <name>DownloadDelegate</name>
    <message>
        <source>Server: </source>
        <translation>Server: </translation>
    </message>
    <message>
        <source>From: </source>
        <comment>Source data</comment>
        <translation>Von: </translation>
    </message>
    <message>
        <source>To: </source>
        <comment>Target location</comment>
        <translation>Nach: </translation>
    </message>
</context>
<context>
    <name>DownloadDelegateCompact</name>
    <message>
        <source>Server: </source>
        <translation>Server: </translation>
    </message>
</context>
<context>
    <name>DownloadModel</name>
    <message>
        <source>Download pending...</source>
        <translation>Download ausstehend...</translation>
    </message>
    <message>
        <source>Install pending...</source>
        <translation>Installation ausstehend...</translation>
    </message>
    <message>
        <source>Could not replace %1</source>
        <translation>%1 konnte nicht ersetzt werden</translation>
    </message>
    <message>
        <source>Could not rename %1</source>
        <translation>%1 konnte nicht umbenannt werden</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Cancelled!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Abgebrochen!</translation>
    </message>
    <message>
        <source>There is not enough space to re-install this library fully. Please uninstall the library via the context menu, then use the product view to customize your installation.</source>
        <translation>Es ist nicht genug Speicherplatz vorhanden, um diese Bibliothek vollständig neu zu installieren. Bitte deinstallieren Sie die Bibliothek über das Kontextmenü und passen Sie Ihre Installation anschließend in der Produktansicht an.</translation>
    </message>
    <message>
        <source>There is not enough space to move this product to the chosen location. Please select another location or free some space.</source>
        <translation>Es ist nicht genug Speicherplatz vorhanden, um dieses Produkt an den gewählten Speicherort zu verschieben. Bitte wählen Sie einen anderen Speicherort oder geben Sie Speicherplatz frei.</translation>
    </message>
    <message>
        <source>There is not enough space to copy this product to the chosen location. Please select another location or free some space.</source>
        <translation>Es ist nicht genug Speicherplatz vorhanden, um dieses Produkt an den gewählten Speicherort zu kopieren. Bitte wählen Sie einen anderen Speicherort oder geben Sie Speicherplatz frei.</translation>
    </message>
    <message>
        <source>The selected installation location is not valid. Please select a different one.</source>
        <translation>Der gewählte Installationsort ist ungültig. Bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>The selected download location is not valid. Please select a different one.</source>
        <translation>Der gewählte Speicherort für Downloads ist ungültig. Bitte wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>At least one component has to be selected.</source>
        <translation>Es muss mindestens eine Komponente ausgewählt sein.</translation>
    </message>
    <message>
        <source>The system does not meet the minimum requirements to install this software. Please check the archive for alternative downloads.</source>
        <translation>Das System erfüllt nicht die Mindestanforderungen für die Installation dieser Software. Bitte sehen Sie im Archiv nach alternativen Downloads.</translation>
    </message>
    <message>
        <source>The system does not meet the minimum requirements to install this library.</source>
        <translation>Das System erfüllt nicht die Mindestanforderungen für die Installation dieser Bibliothek.</translation>
    </message>
    <message>
        <source>Not enough space for the download. Please check your download location.</source>
        <translation>Nicht genug Speicherplatz für den Download. Bitte prüfen Sie Ihren Speicherort für Downloads.</translation>
    </message>
    <message>
        <source>Not enough space for the installation. Please check your install location.</source>
        <translation>Nicht genug Speicherplatz für die Installation. Bitte prüfen Sie Ihren Installationsort.</translation>
    </message>
    <message>
        <source>At least one product has to be selected.</source>
        <translation>Es muss mindestens ein Produkt ausgewählt sein.</translation>
    </message>
    <message>
        <source>Not enough space for the installation of the selected library products. Please check your content location.</source>
        <translation>Nicht genug Speicherplatz für die Installation der ausgewählten Bibliotheken. Bitte prüfen Sie Ihren Speicherort für Inhalte.</translation>
    </message>
    <message>
        <source>Not enough space for the installation of  the selected sofware products. Please check your applications location.</source>
        <translation>Nicht genug Speicherplatz für die Installation der ausgewählten Software. Bitte prüfen Sie Ihren Speicherort für Anwendungen.</translation>
    </message>
    <message>
        <source> product selected</source>
        <comment>1 product selected</comment>
        <translation> Produkt ausgewählt</translation>
    </message>
    <message>
        <source> products selected</source>
        <comment>eg. 5 products selected</comment>
        <translation> Produkte ausgewählt</translation>
    </message>
    <message>
        <source>Uninstall: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Deinstallation: </translation>
    </message>
    <message>
        <source>The file could not be read: %1</source>
        <translation>Die Datei konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>Update Download: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Update-Download: </translation>
    </message>
    <message>
        <source>Download: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Download: </translation>
    </message>
    <message>
        <source>Update: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Update: </translation>
    </message>
    <message>
        <source>Install: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Installation: </translation>
    </message>
    <message>
        <source>Move: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Verschieben: </translation>
    </message>
    <message>
        <source>Copy: </source>
        <comment>Name of task in process list, product name after colon</comment>
        <translation>Kopieren: </translation>
    </message>
    <message>
        <source>Download started:</source>
        <comment>Next task started, product name after colon</comment>
        <translation>Download gestartet:</translation>
    </message>
    <message>
        <source>Install started:</source>
        <comment>Next task started, product name after colon</comment>
        <translation>Installation gestartet:</translation>
    </message>
    <message>
        <source>Uninstall started:</source>
        <comment>Next task started, product name after colon</comment>
        <translation>Deinstallation gestartet:</translation>
    </message>
    <message>
        <source>Move started:</source>
        <comment>Next task started, product name after colon</comment>
        <translation>Verschieben gestartet:</translation>
    </message>
    <message>
        <source>Copy started:</source>
        <comment>Next task started, product name after colon</comment>
        <translation>Kopieren gestartet:</translation>
    </message>
    <message>
        <source>These downloads and installations did not finish:</source>
        <translation>Diese Downloads und Installationen wurden nicht abgeschlossen:</translation>
    </message>
    <message>
        <source>Install the products again to finish them: downloads go on from what is already on disk.</source>
        <translation>Installieren Sie die Produkte erneut, um sie abzuschließen: Downloads setzen dort fort, wo sie auf der Festplatte stehen geblieben sind.</translation>
    </message>
</context>
<context>
    <name>DownloadView</name>
    <message>
        <source>Hide Progress</source>
        <translation>Fortschritt ausblenden</translation>
    </message>
    <message>
        <source>Show Progress</source>
        <translation>Fortschritt anzeigen</translation>
    </message>
    <message>
        <source>%L1</source>
        <translation>%L1</translation>
    </message>
    <message>
        <source>Current Speed</source>
        <comment>Download speed</comment>
        <translation>Aktuelle Geschwindigkeit</translation>
    </message>
    <message>
        <source>Average Speed</source>
        <comment>Download speed</comment>
        <translation>Durchschnittliche Geschwindigkeit</translation>
    </message>
    <message>
        <source>Speed limit active</source>
        <comment>Download speed limit activated</comment>
        <translation>Geschwindigkeitslimit aktiv</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <comment>Download details</comment>
        <translation>Details ausblenden</translation>
    </message>
    <message>
        <source>Show Details</source>
        <comment>Download details</comment>
        <translation>Details anzeigen</translation>
    </message>
    <message>
        <source>Search by name...</source>
        <comment>Searchbar placeholder</comment>
        <translation>Nach Namen suchen...</translation>
    </message>
    <message>
        <source>Clear</source>
        <comment>Clear task list</comment>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Pause all</source>
        <translation>Alle pausieren</translation>
    </message>
    <message>
        <source>This only applies to downloads</source>
        <translation>Dies gilt nur für Downloads</translation>
    </message>
    <message>
        <source>Cancel all</source>
        <translation>Alle abbrechen</translation>
    </message>
</context>
<context>
    <name>DropdownButton</name>
    <message>
        <source>Select %1</source>
        <translation>%1 auswählen</translation>
    </message>
</context>
<context>
    <name>ElicenserDeleteView</name>
    <message>
        <source>Deletion progress</source>
        <translation>Fortschritt des Löschens</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>ElicenserLibModel</name>
    <message>
        <source>Searching eLicenser libraries... This can take several minutes!
IMPORTANT: Do not interrupt the scan process.</source>
        <translation>eLicenser-Bibliotheken werden gesucht... Dies kann mehrere Minuten dauern!
WICHTIG: Unterbrechen Sie den Suchvorgang nicht.</translation>
    </message>
    <message>
        <source>There were no eLicenser protected libraries found in the chosen location.</source>
        <translation>Am gewählten Speicherort wurden keine eLicenser-geschützten Bibliotheken gefunden.</translation>
    </message>
</context>
<context>
    <name>ElicenserLibUninstaller</name>
    <message>
        <source>Removing: </source>
        <translation>Wird entfernt: </translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Deleting of content finished</comment>
        <translation>Fertig!</translation>
    </message>
</context>
<context>
    <name>ElicenserLibsView</name>
    <message>
        <source>Please select all XQJ eLicenser libraries you want to remove:</source>
        <translation>Bitte wählen Sie alle XQJ-eLicenser-Bibliotheken aus, die Sie entfernen möchten:</translation>
    </message>
    <message>
        <source>All</source>
        <comment>Select all libraries</comment>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Orvane Instruments</source>
        <translation>Orvane Instruments</translation>
    </message>
    <message>
        <source>Kalrion Player</source>
        <translation>Kalrion Player</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>EulaPopup</name>
    <message>
        <source>Close App</source>
        <translation>Anwendung schließen</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Akzeptieren</translation>
    </message>
</context>
<context>
    <name>FileDownload</name>
    <message>
        <source>Download pending...</source>
        <translation>Download ausstehend...</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Could not fetch download filename</source>
        <translation>Der Dateiname des Downloads konnte nicht abgerufen werden</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>The server answered with the wrong part of the file</source>
        <translation>Der Server hat den falschen Teil der Datei gesendet</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Zu viele Weiterleitungen</translation>
    </message>
    <message>
        <source>Redirect to another scheme refused</source>
        <translation>Weiterleitung auf ein anderes Protokoll abgelehnt</translation>
    </message>
    <message>
        <source>Unknown savefile error</source>
        <translation>Unbekannter Fehler beim Speichern der Datei</translation>
    </message>
    <message>
        <source>Unknown network error</source>
        <translation>Unbekannter Netzwerkfehler</translation>
    </message>
    <message>
        <source>The download ended after %1 of %2 bytes</source>
        <translation>Der Download endete nach %1 von %2 Bytes</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>The sign-in could not be renewed</source>
        <translation>Die Anmeldung konnte nicht erneuert werden</translation>
    </message>
    <message>
        <source>Paused...</source>
        <translation>Angehalten...</translation>
    </message>
    <message>
        <source>Cancelled!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Abgebrochen!</translation>
    </message>
</context>
<context>
    <name>FirstStartPopup</name>
    <message>
        <source>Tour</source>
        <translation>Tour</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Skip</source>
        <comment>Skip entire tour</comment>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>FolderChooser</name>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; does not exist.</source>
        <translation>Der Ordner &quot;%1&quot; existiert nicht.</translation>
    </message>
    <message>
        <source>Parent folder</source>
        <translation>Übergeordneter Ordner</translation>
    </message>
    <message>
        <source>Folder path</source>
        <translation>Ordnerpfad</translation>
    </message>
    <message>
        <source>This folder has no subfolders.</source>
        <translation>Dieser Ordner hat keine Unterordner.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>FolderSelector</name>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Choose location</source>
        <translation>Speicherort wählen</translation>
    </message>
    <message>
        <source>Use anyway</source>
        <comment>Ignore network drive warning</comment>
        <translation>Trotzdem verwenden</translation>
    </message>
</context>
<context>
    <name>GdprPopup</name>
    <message>
        <source>Help Us Improve!

We are committed to continuously improve the software and fix issues more quickly. By opting in, you allow us to collect anonymous usage data, including software version, error messages, frequency and duration of use of various features, and general usage statistics.
Your privacy and data security are important to us, and all collected information will be handled in accordance with our privacy policy.</source>
        <translation>Helfen Sie uns, besser zu werden!

Wir arbeiten ständig daran, die Software zu verbessern und Fehler schneller zu beheben. Mit Ihrer Zustimmung erlauben Sie uns, anonyme Nutzungsdaten zu erfassen, darunter Softwareversion, Fehlermeldungen, Häufigkeit und Dauer der Nutzung einzelner Funktionen sowie allgemeine Nutzungsstatistiken.
Ihre Privatsphäre und die Sicherheit Ihrer Daten sind uns wichtig; alle erfassten Informationen werden gemäß unserer Datenschutzerklärung behandelt.</translation>
    </message>
    <message>
        <source>Yes, I agree to share anonymous usage data</source>
        <translation>Ja, ich bin mit der Weitergabe anonymer Nutzungsdaten einverstanden</translation>
    </message>
    <message>
        <source>No, I do not agree to share anonymous usage data</source>
        <translation>Nein, ich bin mit der Weitergabe anonymer Nutzungsdaten nicht einverstanden</translation>
    </message>
    <message>
        <source>You can change your choice at any time in the preferences.</source>
        <translation>Sie können Ihre Entscheidung jederzeit in den Einstellungen ändern.</translation>
    </message>
</context>
<context>
    <name>GeneralPage</name>
    <message>
        <source>Not set</source>
        <translation>Nicht festgelegt</translation>
    </message>
    <message>
        <source>Download Location:</source>
        <translation>Speicherort für Downloads:</translation>
    </message>
    <message>
        <source>Change download location</source>
        <translation>Speicherort für Downloads ändern</translation>
    </message>
    <message>
        <source>Content Location:</source>
        <translation>Speicherort für Inhalte:</translation>
    </message>
    <message>
        <source>Change content location</source>
        <translation>Speicherort für Inhalte ändern</translation>
    </message>
    <message>
        <source>Always choose location</source>
        <translation>Speicherort immer abfragen</translation>
    </message>
    <message>
        <source>VST2 Location:</source>
        <translation>VST2-Speicherort:</translation>
    </message>
    <message>
        <source>Change VST2 location</source>
        <translation>VST2-Speicherort ändern</translation>
    </message>
    <message>
        <source>Orvane Hard Drive:</source>
        <translation>Orvane Hard Drive:</translation>
    </message>
    <message>
        <source>None detected</source>
        <translation>Keine erkannt</translation>
    </message>
    <message>
        <source>Choose the hard drive&apos;s folder</source>
        <translation>Ordner der Festplatte wählen</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Scan for a connected Orvane Hard Drive.</source>
        <translation>Nach einer angeschlossenen Orvane Hard Drive suchen.</translation>
    </message>
    <message>
        <source>Share anonymous usage data</source>
        <translation>Anonyme Nutzungsdaten teilen</translation>
    </message>
    <message>
        <source>When activated, we will collect anonymous usage data of our software.</source>
        <translation>Wenn aktiviert, erfassen wir anonyme Nutzungsdaten unserer Software.</translation>
    </message>
    <message>
        <source>Automatically install VKS presets</source>
        <translation>VKS-Presets automatisch installieren</translation>
    </message>
    <message>
        <source>When activated, VKS presets which are part of an installed library will be installed automatically.</source>
        <translation>Wenn aktiviert, werden VKS-Presets, die zu einer installierten Bibliothek gehören, automatisch installiert.</translation>
    </message>
    <message>
        <source>Display download rates in bits per second</source>
        <translation>Download-Raten in Bit pro Sekunde anzeigen</translation>
    </message>
    <message>
        <source>Switch between your preferred way to display download speeds. (e.g. 150 MBit/s)</source>
        <translation>Legen Sie fest, wie Download-Geschwindigkeiten angezeigt werden (z. B. 150 MBit/s).</translation>
    </message>
    <message>
        <source>Download speed limit in KB/s (0 = unlimited):</source>
        <translation>Download-Limit in KB/s (0 = unbegrenzt):</translation>
    </message>
    <message>
        <source>Download speed limit</source>
        <translation>Download-Limit</translation>
    </message>
    <message>
        <source>Select new download location:</source>
        <translation>Neuen Speicherort für Downloads wählen:</translation>
    </message>
    <message>
        <source>Select new content location:</source>
        <translation>Neuen Speicherort für Inhalte wählen:</translation>
    </message>
</context>
<context>
    <name>GuidListPopup</name>
    <message>
        <source>Copy %1</source>
        <translation>%1 kopieren</translation>
    </message>
    <message>
        <source>Search by name...</source>
        <translation>Nach Namen suchen...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>GUID List</source>
        <translation>GUID-Liste</translation>
    </message>
</context>
<context>
    <name>GuideSteps</name>
    <message>
        <source>Welcome to your &lt;b&gt;Orvane Raduziver.&lt;/b&gt;&lt;br&gt;&lt;br&gt;Let us take you on a guided tour to get you started. Use the buttons below to navigate through the tour. You can also use the left and right arrow keys.</source>
        <translation>Willkommen bei Ihrem &lt;b&gt;Orvane Raduziver.&lt;/b&gt;&lt;br&gt;&lt;br&gt;Eine kurze Tour zeigt Ihnen das Wichtigste für den Einstieg. Mit den Schaltflächen unten bewegen Sie sich durch die Tour, alternativ auch mit den Pfeiltasten nach links und rechts.</translation>
    </message>
    <message>
        <source>The &lt;b&gt;main menu&lt;/b&gt; holds:&lt;br&gt;&lt;b&gt;Install from drive&lt;/b&gt; searches a folder for installable content.&lt;br&gt;&lt;b&gt;Start tour again&lt;/b&gt; shows this tour.&lt;br&gt;&lt;b&gt;Add existing libraries&lt;/b&gt; finds libraries already on your drives.&lt;br&gt;&lt;b&gt;Delete eLicenser libraries&lt;/b&gt; removes old-format library folders.&lt;br&gt;&lt;b&gt;Preferences&lt;/b&gt; sets locations and options.&lt;br&gt;&lt;b&gt;Create Support File&lt;/b&gt; collects information for our support team.&lt;br&gt;&lt;b&gt;Changelog&lt;/b&gt; lists what is new, and &lt;b&gt;Logout&lt;/b&gt; signs you out.</source>
        <translation>Das &lt;b&gt;Hauptmenü&lt;/b&gt; enthält:&lt;br&gt;&lt;b&gt;Von Laufwerk installieren&lt;/b&gt; durchsucht einen Ordner nach installierbaren Inhalten.&lt;br&gt;&lt;b&gt;Tour erneut starten&lt;/b&gt; zeigt diese Tour.&lt;br&gt;&lt;b&gt;Vorhandene Bibliotheken hinzufügen&lt;/b&gt; findet Bibliotheken, die bereits auf Ihren Laufwerken liegen.&lt;br&gt;&lt;b&gt;eLicenser-Bibliotheken löschen&lt;/b&gt; entfernt Bibliotheksordner im alten Format.&lt;br&gt;&lt;b&gt;Einstellungen&lt;/b&gt; legt Speicherorte und Optionen fest.&lt;br&gt;&lt;b&gt;Supportdatei erstellen&lt;/b&gt; sammelt Informationen für unser Support-Team.&lt;br&gt;&lt;b&gt;Änderungsprotokoll&lt;/b&gt; zeigt die Neuerungen, und &lt;b&gt;Abmelden&lt;/b&gt; meldet Sie ab.</translation>
    </message>
    <message>
        <source>Quickly select multiple products simultaniously.</source>
        <translation>Wählen Sie schnell mehrere Produkte gleichzeitig aus.</translation>
    </message>
    <message>
        <source>Filter products with the options to the left:&lt;br&gt;&lt;br&gt;&lt;b&gt;NEW&lt;/b&gt; products are the products you recently added.&lt;br&gt;&lt;b&gt;Updates&lt;/b&gt; will show updates for all your registered products.&lt;br&gt;&lt;b&gt;Not Installed&lt;/b&gt; shows your licensed products that are currently not installed.&lt;br&gt;&lt;b&gt;Installed&lt;/b&gt; lists all XQJ products on your system.&lt;br&gt;&lt;b&gt;All&lt;/b&gt; products available in our web shop can be viewed as well.</source>
        <translation>Filtern Sie die Produkte mit den Optionen links:&lt;br&gt;&lt;br&gt;&lt;b&gt;NEU&lt;/b&gt; sind die Produkte, die Sie kürzlich hinzugefügt haben.&lt;br&gt;&lt;b&gt;Updates&lt;/b&gt; zeigt Updates für alle Ihre registrierten Produkte.&lt;br&gt;&lt;b&gt;Nicht installiert&lt;/b&gt; zeigt Ihre lizenzierten Produkte, die derzeit nicht installiert sind.&lt;br&gt;&lt;b&gt;Installiert&lt;/b&gt; listet alle XQJ-Produkte auf Ihrem System auf.&lt;br&gt;&lt;b&gt;Alle&lt;/b&gt; Produkte aus unserem Webshop können Sie sich ebenfalls ansehen.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Additionals&lt;/b&gt; contain tutorial projects, notation-related material and more.&lt;br&gt;&lt;b&gt;Dorico Wizard&lt;/b&gt; lets you create custom Dorico Playback Templates for your XQJ libraries (Only available when Dorico is installed).</source>
        <translation>&lt;b&gt;Extras&lt;/b&gt; enthalten Tutorial-Projekte, Material rund um die Notation und mehr.&lt;br&gt;Mit dem &lt;b&gt;Dorico Wizard&lt;/b&gt; erstellen Sie eigene Dorico-Wiedergabevorlagen für Ihre XQJ-Bibliotheken (nur verfügbar, wenn Dorico installiert ist).</translation>
    </message>
    <message>
        <source>The &lt;b&gt;Search Bar&lt;/b&gt; above and the buttons in the upper right corner let you customize the view even further.&lt;br&gt;Search for a specific instrument, e.g., violin or horn, check out the Orvane Raduziver &lt;b&gt;Manual, sort your products&lt;/b&gt; by name or size and switch between &lt;b&gt;List/Grid View.&lt;/b&gt;&lt;br&gt;&lt;b&gt;Refresh&lt;/b&gt; the view with the button in the upper right corner.</source>
        <translation>Mit der &lt;b&gt;Suchleiste&lt;/b&gt; oben und den Schaltflächen in der oberen rechten Ecke passen Sie die Ansicht weiter an.&lt;br&gt;Suchen Sie nach einem bestimmten Instrument, z. B. Violine oder Horn, öffnen Sie das &lt;b&gt;Handbuch&lt;/b&gt; zu Orvane Raduziver, &lt;b&gt;sortieren Sie Ihre Produkte&lt;/b&gt; nach Name oder Größe und wechseln Sie zwischen &lt;b&gt;Listen- und Rasteransicht.&lt;/b&gt;&lt;br&gt;Mit der Schaltfläche in der oberen rechten Ecke &lt;b&gt;laden&lt;/b&gt; Sie die Ansicht &lt;b&gt;neu&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>&lt;b&gt;Show/Hide Progress&lt;/b&gt; below provides you with a list of all running processes.&lt;br&gt;Click &lt;b&gt;Show Details&lt;/b&gt; to get even more information.</source>
        <translation>&lt;b&gt;Fortschritt anzeigen/ausblenden&lt;/b&gt; unten zeigt Ihnen eine Liste aller laufenden Vorgänge.&lt;br&gt;Klicken Sie auf &lt;b&gt;Details anzeigen&lt;/b&gt;, um noch mehr Informationen zu erhalten.</translation>
    </message>
    <message>
        <source>The Progress Overview lets you &lt;b&gt;pause, resume&lt;/b&gt; or &lt;b&gt;cancel&lt;/b&gt; downloads and installations.</source>
        <translation>In der Fortschrittsübersicht können Sie Downloads und Installationen &lt;b&gt;pausieren, fortsetzen&lt;/b&gt; oder &lt;b&gt;abbrechen&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>The center of the screen now displays &lt;b&gt;All&lt;/b&gt; available XQJ products.&lt;br&gt;The &lt;b&gt;product tiles&lt;/b&gt; display the essential information. Click on a product tile for more details.&lt;br&gt;&lt;br&gt;Manage your products with the additional functions in the &lt;b&gt;context menu:&lt;/b&gt;&lt;br&gt;&lt;b&gt;Right-click&lt;/b&gt; on a product or click on the three dots to open it.</source>
        <translation>In der Mitte des Bildschirms sehen Sie jetzt &lt;b&gt;Alle&lt;/b&gt; verfügbaren XQJ-Produkte.&lt;br&gt;Die &lt;b&gt;Produktkacheln&lt;/b&gt; zeigen die wichtigsten Informationen. Klicken Sie auf eine Produktkachel, um mehr zu erfahren.&lt;br&gt;&lt;br&gt;Verwalten Sie Ihre Produkte mit den weiteren Funktionen im &lt;b&gt;Kontextmenü:&lt;/b&gt;&lt;br&gt;Öffnen Sie es mit einem &lt;b&gt;Rechtsklick&lt;/b&gt; auf ein Produkt oder einem Klick auf die drei Punkte.</translation>
    </message>
    <message>
        <source>That&apos;s it! Next, check your download and content locations in the preferences.</source>
        <translation>Das war&apos;s! Prüfen Sie als Nächstes Ihre Speicherorte für Downloads und Inhalte in den Einstellungen.</translation>
    </message>
</context>
<context>
    <name>LibraryInstaller</name>
    <message>
        <source>Install pending...</source>
        <translation>Installation ausstehend...</translation>
    </message>
    <message>
        <source>Error: Source files missing</source>
        <translation>Fehler: Quelldateien fehlen</translation>
    </message>
    <message>
        <source>Error: Source does not contain XQJ content to install</source>
        <translation>Fehler: Die Quelle enthält keine installierbaren XQJ-Inhalte</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Wird installiert...</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
</context>
<context>
    <name>LibraryPage</name>
    <message>
        <source>Download Location:</source>
        <translation>Speicherort für Downloads:</translation>
    </message>
    <message>
        <source>Downloads directly into the content location.</source>
        <translation>Lädt direkt in den Speicherort für Inhalte herunter.</translation>
    </message>
    <message>
        <source>Select new download location:</source>
        <translation>Neuen Speicherort für Downloads wählen:</translation>
    </message>
    <message>
        <source>Content Location:</source>
        <translation>Speicherort für Inhalte:</translation>
    </message>
    <message>
        <source>Select new content location:</source>
        <translation>Neuen Speicherort für Inhalte wählen:</translation>
    </message>
    <message>
        <source>The latest content version for this library is not available for your operating system. Please check the </source>
        <translation>Die neueste Inhaltsversion dieser Bibliothek ist für Ihr Betriebssystem nicht verfügbar. Bitte prüfen Sie die </translation>
    </message>
    <message>
        <source>System Requirements</source>
        <translation>Systemanforderungen</translation>
    </message>
    <message>
        <source>Component Selection</source>
        <translation>Komponentenauswahl</translation>
    </message>
    <message>
        <source>Deselect all</source>
        <translation>Alle abwählen</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Alle auswählen</translation>
    </message>
    <message>
        <source>Recent Changes:</source>
        <translation>Letzte Änderungen:</translation>
    </message>
</context>
<context>
    <name>LibraryUninstaller</name>
    <message>
        <source>another file of that name is in the target folder</source>
        <translation>im Zielordner liegt bereits eine andere Datei mit diesem Namen</translation>
    </message>
    <message>
        <source>the file is missing</source>
        <translation>die Datei fehlt</translation>
    </message>
    <message>
        <source>stopped</source>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>Could not move &quot;%1&quot;</source>
        <translation>&quot;%1&quot; konnte nicht verschoben werden</translation>
    </message>
    <message>
        <source>Could not copy &quot;%1&quot;</source>
        <translation>&quot;%1&quot; konnte nicht kopiert werden</translation>
    </message>
    <message>
        <source>Could not create the folder &quot;%1&quot;</source>
        <translation>Der Ordner &quot;%1&quot; konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>its folder cannot be created in the target folder</source>
        <translation>sein Ordner kann im Zielordner nicht erstellt werden</translation>
    </message>
    <message>
        <source>Could not write the files to &quot;%1&quot;</source>
        <translation>Die Dateien konnten nicht nach &quot;%1&quot; geschrieben werden</translation>
    </message>
    <message>
        <source>Could not delete &quot;%1&quot;: </source>
        <translation>&quot;%1&quot; konnte nicht gelöscht werden: </translation>
    </message>
    <message numerus="yes">
        <source> (and %n more)</source>
        <translation>
            <numerusform> (und %n weitere)</numerusform>
            <numerusform> (und %n weitere)</numerusform>
        </translation>
    </message>
    <message>
        <source>Copying...</source>
        <comment>Copying XQJ content to another location</comment>
        <translation>Wird kopiert...</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <comment>Deleting XQJ content</comment>
        <translation>Wird gelöscht...</translation>
    </message>
    <message>
        <source>Moving...</source>
        <comment>Moving XQJ content to another location</comment>
        <translation>Wird verschoben...</translation>
    </message>
    <message>
        <source>The library folder &quot;%1&quot; is not a valid folder</source>
        <translation>Der Bibliotheksordner &quot;%1&quot; ist kein gültiger Ordner</translation>
    </message>
    <message>
        <source>The target folder &quot;%1&quot; is not a valid folder</source>
        <translation>Der Zielordner &quot;%1&quot; ist kein gültiger Ordner</translation>
    </message>
    <message>
        <source>The library folder &quot;%1&quot; does not exist</source>
        <translation>Der Bibliotheksordner &quot;%1&quot; existiert nicht</translation>
    </message>
    <message>
        <source>The library is already in &quot;%1&quot;</source>
        <translation>Die Bibliothek befindet sich bereits in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
</context>
<context>
    <name>LocationBlock</name>
    <message>
        <source>Change</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Required: </source>
        <translation>Benötigt: </translation>
    </message>
    <message>
        <source>Available: </source>
        <translation>Verfügbar: </translation>
    </message>
</context>
<context>
    <name>LocationChecks</name>
    <message>
        <source>External drives cannot be used as VST2 location. Please choose another location.</source>
        <translation>Externe Laufwerke können nicht als VST2-Speicherort verwendet werden. Bitte wählen Sie einen anderen Speicherort.</translation>
    </message>
    <message>
        <source>The target drive is using an unsupported filesystem. Please install to an &apos;NTFS&apos; drive.</source>
        <translation>Das Ziellaufwerk verwendet ein nicht unterstütztes Dateisystem. Bitte installieren Sie auf ein &apos;NTFS&apos;-Laufwerk.</translation>
    </message>
    <message>
        <source>The target drive is a network drive. Installing to this drive could be very slow. We suggest to install sample content to fast internal drives for best performance.</source>
        <translation>Das Ziellaufwerk ist ein Netzlaufwerk. Die Installation auf dieses Laufwerk kann sehr langsam sein. Für die beste Leistung empfehlen wir, Sample-Inhalte auf schnelle interne Laufwerke zu installieren.</translation>
    </message>
    <message>
        <source>The selected location is not valid for downloading or installing products. Please choose another location.</source>
        <translation>Der gewählte Speicherort ist für das Herunterladen oder Installieren von Produkten nicht geeignet. Bitte wählen Sie einen anderen Speicherort.</translation>
    </message>
</context>
<context>
    <name>LoginView</name>
    <message>
        <source>Hello</source>
        <translation>Hallo</translation>
    </message>
    <message>
        <source>This will open your default browser!</source>
        <translation>Dies öffnet Ihren Standardbrowser!</translation>
    </message>
    <message>
        <source>New to XQJ? Create an account!</source>
        <translation>Neu bei XQJ? Erstellen Sie ein Konto!</translation>
    </message>
    <message>
        <source>Click to try again.</source>
        <translation>Klicken Sie, um es erneut zu versuchen.</translation>
    </message>
</context>
<context>
    <name>Main</name>
    <message>
        <source>Search Libraries</source>
        <translation>Bibliotheken suchen</translation>
    </message>
    <message>
        <source>Search eLicenser Libraries</source>
        <translation>eLicenser-Bibliotheken suchen</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Where do you want to copy this library?</source>
        <translation>Wohin möchten Sie diese Bibliothek kopieren?</translation>
    </message>
    <message>
        <source>Locate Library</source>
        <translation>Bibliothek lokalisieren</translation>
    </message>
    <message>
        <source>Select new content location:</source>
        <translation>Neuen Speicherort für Inhalte wählen:</translation>
    </message>
    <message>
        <source>Select new location for library:</source>
        <translation>Neuen Speicherort für die Bibliothek wählen:</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Install from drive</source>
        <translation>Von Laufwerk installieren</translation>
    </message>
    <message>
        <source>Start tour again</source>
        <translation>Tour erneut starten</translation>
    </message>
    <message>
        <source>Add existing libraries</source>
        <translation>Vorhandene Bibliotheken hinzufügen</translation>
    </message>
    <message>
        <source>Delete eLicenser libraries</source>
        <translation>eLicenser-Bibliotheken löschen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Create Support File</source>
        <translation>Supportdatei erstellen</translation>
    </message>
    <message>
        <source>Orvane Raduziver Changelog</source>
        <translation>Änderungsprotokoll von Orvane Raduziver</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
</context>
<context>
    <name>MessagePopup</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Don&apos;t ask for confirmation again</source>
        <translation>Nicht mehr nach Bestätigung fragen</translation>
    </message>
</context>
<context>
    <name>NotificationManager</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
</context>
<context>
    <name>PageHeader</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>PathPopup</name>
    <message>
        <source>Select location:</source>
        <translation>Speicherort wählen:</translation>
    </message>
    <message>
        <source>Available: </source>
        <translation>Verfügbar: </translation>
    </message>
    <message>
        <source>Total: </source>
        <translation>Gesamt: </translation>
    </message>
    <message>
        <source>Format: </source>
        <translation>Format: </translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Browse</source>
        <comment>Browse Explorer</comment>
        <translation>Durchsuchen</translation>
    </message>
</context>
<context>
    <name>ProductActions</name>
    <message>
        <source>There&apos;s not enough space to install this product in the selected location.</source>
        <translation>Am gewählten Speicherort ist nicht genug Platz, um dieses Produkt zu installieren.</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; does not exist.</source>
        <translation>Der Ordner &quot;%1&quot; existiert nicht.</translation>
    </message>
</context>
<context>
    <name>ProductButtons</name>
    <message>
        <source>More actions</source>
        <translation>Weitere Aktionen</translation>
    </message>
    <message>
        <source>Product Page</source>
        <translation>Produktseite</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Handbuch</translation>
    </message>
    <message>
        <source>Hide Archive</source>
        <translation>Archiv ausblenden</translation>
    </message>
    <message>
        <source>Show Archive</source>
        <translation>Archiv anzeigen</translation>
    </message>
</context>
<context>
    <name>ProductDelegate</name>
    <message>
        <source>More actions for %1</source>
        <translation>Weitere Aktionen für %1</translation>
    </message>
</context>
<context>
    <name>ProductDelegateCompact</name>
    <message>
        <source>More actions for %1</source>
        <translation>Weitere Aktionen für %1</translation>
    </message>
</context>
<context>
    <name>ProductModel</name>
    <message>
        <source>Updates available</source>
        <translation>Updates verfügbar</translation>
    </message>
    <message>
        <source>Click here to open Orvane Raduziver</source>
        <translation>Klicken Sie hier, um Orvane Raduziver zu öffnen</translation>
    </message>
    <message>
        <source>There was an error on getting the data from the server. Please try logging in again.</source>
        <translation>Beim Abrufen der Daten vom Server ist ein Fehler aufgetreten. Bitte melden Sie sich erneut an.</translation>
    </message>
    <message>
        <source>The dropped files/folders do not contain any XQJ content to install.</source>
        <translation>Die abgelegten Dateien/Ordner enthalten keine installierbaren XQJ-Inhalte.</translation>
    </message>
    <message>
        <source>The main content for this library update is not installed.</source>
        <translation>Der Hauptinhalt für dieses Bibliotheks-Update ist nicht installiert.</translation>
    </message>
    <message>
        <source>All found products are already fully installed.</source>
        <translation>Alle gefundenen Produkte sind bereits vollständig installiert.</translation>
    </message>
    <message>
        <source>Updating database... This can take several minutes!
IMPORTANT: Do not interrupt the process.</source>
        <translation>Datenbank wird aktualisiert... Dies kann mehrere Minuten dauern!
WICHTIG: Unterbrechen Sie den Vorgang nicht.</translation>
    </message>
    <message>
        <source>The target drive is using an unsupported filesystem. Please install to an &apos;NTFS&apos; drive.</source>
        <translation>Das Ziellaufwerk verwendet ein nicht unterstütztes Dateisystem. Bitte installieren Sie auf ein &apos;NTFS&apos;-Laufwerk.</translation>
    </message>
    <message>
        <source>Searching libraries... This can take several minutes!
IMPORTANT: Do not interrupt the scan process.</source>
        <translation>Bibliotheken werden gesucht... Dies kann mehrere Minuten dauern!
WICHTIG: Unterbrechen Sie den Suchvorgang nicht.</translation>
    </message>
    <message>
        <source>The selected location does not contain any XQJ libraries or the libraries were already added to the database.</source>
        <translation>Der gewählte Speicherort enthält keine XQJ-Bibliotheken, oder die Bibliotheken wurden bereits zur Datenbank hinzugefügt.</translation>
    </message>
</context>
<context>
    <name>ProductsActionBar</name>
    <message>
        <source>Search Results:</source>
        <translation>Suchergebnisse:</translation>
    </message>
    <message>
        <source>Expand Categories</source>
        <translation>Kategorien aufklappen</translation>
    </message>
    <message>
        <source>Collapse Categories</source>
        <translation>Kategorien zuklappen</translation>
    </message>
    <message>
        <source>Update all products</source>
        <translation>Alle Produkte aktualisieren</translation>
    </message>
    <message>
        <source>Install multiple products...</source>
        <translation>Mehrere Produkte installieren...</translation>
    </message>
    <message>
        <source>Move multiple products...</source>
        <translation>Mehrere Produkte verschieben...</translation>
    </message>
    <message>
        <source>More bulk actions</source>
        <translation>Weitere Mehrfachaktionen</translation>
    </message>
    <message>
        <source>Uninstall...</source>
        <translation>Deinstallieren...</translation>
    </message>
    <message>
        <source>Copy...</source>
        <translation>Kopieren...</translation>
    </message>
    <message>
        <source>Return to main view...</source>
        <translation>Zurück zur Hauptansicht...</translation>
    </message>
</context>
<context>
    <name>ProductsToolBar</name>
    <message>
        <source>Search by name or type...</source>
        <translation>Nach Name oder Typ suchen...</translation>
    </message>
    <message>
        <source>All drives</source>
        <translation>Alle Laufwerke</translation>
    </message>
    <message>
        <source>Orvane Raduziver Manual</source>
        <translation>Handbuch zu Orvane Raduziver</translation>
    </message>
    <message>
        <source>Grid View</source>
        <translation>Rasteransicht</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>Listenansicht</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu laden</translation>
    </message>
</context>
<context>
    <name>ProductsView</name>
    <message>
        <source>No products match your search.</source>
        <translation>Keine Produkte entsprechen Ihrer Suche.</translation>
    </message>
    <message>
        <source>Loading Products...</source>
        <translation>Lade Produkte...</translation>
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
<context>
    <name>SearchField</name>
    <message>
        <source>Clear search</source>
        <translation>Suche leeren</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suche</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>About</source>
        <comment>About section</comment>
        <translation>Über</translation>
    </message>
    <message>
        <source>Confirm your settings</source>
        <translation>Bestätigen Sie Ihre Einstellungen</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Restore Default Settings</source>
        <translation>Standardeinstellungen wiederherstellen</translation>
    </message>
    <message>
        <source>Restore the Orvane Raduziver settings to its original state.</source>
        <translation>Setzt die Einstellungen von Orvane Raduziver auf den Ausgangszustand zurück.</translation>
    </message>
    <message>
        <source>Reset &apos;Don&apos;t show again&apos; boxes</source>
        <translation>&apos;Nicht mehr anzeigen&apos; zurücksetzen</translation>
    </message>
    <message>
        <source>All suppressed info boxes are displayed again.</source>
        <translation>Alle unterdrückten Hinweise werden wieder angezeigt.</translation>
    </message>
    <message>
        <source>Remove Dorico Playback Templates</source>
        <translation>Dorico-Wiedergabevorlagen entfernen</translation>
    </message>
    <message>
        <source>Removes Dorico playback templates and resources.</source>
        <translation>Entfernt Dorico-Wiedergabevorlagen und -Ressourcen.</translation>
    </message>
    <message>
        <source>Reset Database</source>
        <translation>Datenbank zurücksetzen</translation>
    </message>
    <message>
        <source>Clears all assigned Libaries in the player and re-assigns them.</source>
        <translation>Entfernt alle zugewiesenen Bibliotheken im Player und weist sie neu zu.</translation>
    </message>
    <message>
        <source>Confirm Settings</source>
        <translation>Einstellungen bestätigen</translation>
    </message>
    <message>
        <source>Close preferences</source>
        <translation>Einstellungen schließen</translation>
    </message>
</context>
<context>
    <name>ShellLogic</name>
    <message>
        <source>Loading Products...</source>
        <translation>Lade Produkte...</translation>
    </message>
</context>
<context>
    <name>ShellPopups</name>
    <message>
        <source>Please ensure that all running XQJ software is closed before continuing. Not closing the software could result in unexpected errors.</source>
        <translation>Bitte stellen Sie sicher, dass jede laufende XQJ-Software geschlossen ist, bevor Sie fortfahren. Andernfalls kann es zu unerwarteten Fehlern kommen.</translation>
    </message>
    <message>
        <source>Seems like some downloads/installations are still running. Closing the app will cancel all current processes. Library downloads can be continued when you open the app the next time.</source>
        <translation>Offenbar laufen noch Downloads/Installationen. Wenn Sie die Anwendung schließen, werden alle laufenden Vorgänge abgebrochen. Downloads von Bibliotheken können beim nächsten Start der Anwendung fortgesetzt werden.</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Close app</source>
        <translation>Anwendung schließen</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>There are still products being moved or removed. Please wait until those processes are finished. Closing the app will result in faulty content.</source>
        <translation>Es werden noch Produkte verschoben oder entfernt. Bitte warten Sie, bis diese Vorgänge abgeschlossen sind. Wenn Sie die Anwendung jetzt schließen, werden Inhalte beschädigt.</translation>
    </message>
    <message>
        <source>Login not possible. Please try again.</source>
        <translation>Anmeldung nicht möglich. Bitte versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Our &lt;a href=&quot;%1&quot;&gt;troubleshooting guide&lt;/a&gt; may help.</source>
        <translation>Unsere &lt;a href=&quot;%1&quot;&gt;Anleitung zur Fehlerbehebung&lt;/a&gt; kann helfen.</translation>
    </message>
    <message>
        <source>Create Support File</source>
        <comment>Create support file</comment>
        <translation>Supportdatei erstellen</translation>
    </message>
    <message>
        <source>Our services are down for scheduled maintenance right now.</source>
        <translation>Unsere Dienste sind gerade wegen planmäßiger Wartungsarbeiten nicht erreichbar.</translation>
    </message>
    <message>
        <source>It seems like you are not connected to the internet or our services are currently not available.</source>
        <translation>Offenbar sind Sie nicht mit dem Internet verbunden, oder unsere Dienste sind derzeit nicht erreichbar.</translation>
    </message>
    <message>
        <source>Please create a support file and contact our support at %1.</source>
        <translation>Bitte erstellen Sie eine Supportdatei und wenden Sie sich an unseren Support unter %1.</translation>
    </message>
    <message>
        <source>Quit</source>
        <comment>Quit app</comment>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>1. Make your selection.
2. Check locations below.
3. Start your operation.</source>
        <translation>1. Treffen Sie Ihre Auswahl.
2. Prüfen Sie die Speicherorte unten.
3. Starten Sie den Vorgang.</translation>
    </message>
    <message>
        <source>Welcome to Dorico Wizard! Create custom Dorico Playback Templates for your XQJ products, defining instrument priority. Dorico Wizard also installs Expression Maps and Endpoints.&lt;br&gt;&lt;br&gt;Here&apos;s how (in 4 steps):&lt;br&gt;&lt;br&gt;1. &lt;b&gt;Choose products:&lt;/b&gt; Check/uncheck to include them in your template.&lt;br&gt;2. &lt;b&gt;Drag &amp; prioritize:&lt;/b&gt; Rearrange products to define priorities when Dorico loads the template.&lt;br&gt;3. &lt;b&gt;Name &amp; describe:&lt;/b&gt; Add a name and description (optional) for your template.&lt;br&gt;4. &lt;b&gt;Click &apos;Save Template&apos;.&lt;/b&gt;</source>
        <translation>Willkommen beim Dorico Wizard! Erstellen Sie eigene Dorico-Wiedergabevorlagen für Ihre XQJ-Produkte und legen Sie die Priorität der Instrumente fest. Der Dorico Wizard installiert außerdem Expression Maps und Endpunkte.&lt;br&gt;&lt;br&gt;So geht&apos;s (in 4 Schritten):&lt;br&gt;&lt;br&gt;1. &lt;b&gt;Produkte wählen:&lt;/b&gt; Haken Sie sie an oder ab, um sie in Ihre Vorlage aufzunehmen.&lt;br&gt;2. &lt;b&gt;Ziehen &amp; priorisieren:&lt;/b&gt; Ordnen Sie die Produkte so an, wie Dorico sie beim Laden der Vorlage bevorzugen soll.&lt;br&gt;3. &lt;b&gt;Benennen &amp; beschreiben:&lt;/b&gt; Geben Sie Ihrer Vorlage einen Namen und (optional) eine Beschreibung.&lt;br&gt;4. &lt;b&gt;Klicken Sie auf &apos;Vorlage speichern&apos;.&lt;/b&gt;</translation>
    </message>
    <message>
        <source>This will delete the selected playback template.</source>
        <translation>Dies löscht die ausgewählte Wiedergabevorlage.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>This will remove all created templates and resources for the playback templates created with Dorico Wizard.

Do you really want to continue?</source>
        <translation>Dies entfernt alle mit dem Dorico Wizard erstellten Wiedergabevorlagen und ihre Ressourcen.

Möchten Sie wirklich fortfahren?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Welcome to the Dorico Wizard! We detected some old XQJ Playback Templates, which can be safely removed. Would you like us to remove them for you to keep things tidy?</source>
        <translation>Willkommen beim Dorico Wizard! Wir haben einige alte XQJ-Wiedergabevorlagen gefunden, die gefahrlos entfernt werden können. Sollen wir sie für Sie entfernen, damit alles aufgeräumt bleibt?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>It seems like there is no Orvane Hard Drive connected to your computer. Please connect it and try scanning again or manually assign a drive that contains XQJ installation data with the folder button to the right.</source>
        <translation>Offenbar ist keine Orvane Hard Drive mit Ihrem Computer verbunden. Bitte schließen Sie sie an und suchen Sie erneut, oder weisen Sie mit der Ordner-Schaltfläche rechts manuell ein Laufwerk mit XQJ-Installationsdaten zu.</translation>
    </message>
    <message>
        <source>Choose a folder to search for installable XQJ content. Searching may take a while.</source>
        <translation>Wählen Sie einen Ordner, der nach installierbaren XQJ-Inhalten durchsucht werden soll. Die Suche kann eine Weile dauern.</translation>
    </message>
    <message>
        <source>Choose Folder</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>This action will reset all Orvane Raduziver settings to their default values.

Do you wish to continue?</source>
        <translation>Dadurch werden alle Einstellungen von Orvane Raduziver auf ihre Standardwerte zurückgesetzt.

Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>This action will rebuild the database of the sample players. Only do this if you are having troubles with libraries not showing up in the player.

Do you wish to continue?</source>
        <translation>Dadurch wird die Datenbank der Sample-Player neu aufgebaut. Tun Sie dies nur, wenn Bibliotheken im Player nicht angezeigt werden.

Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>This will delete all your preferences for this software, including settings for display, audio and performance.

Do you really want to delete the preferences?</source>
        <translation>Dies löscht alle Ihre Einstellungen für diese Software, einschließlich der Einstellungen für Anzeige, Audio und Leistung.

Möchten Sie die Einstellungen wirklich löschen?</translation>
    </message>
    <message>
        <source>
Libraries will be reinstalled with the currently installed components. If you want to install other components, uninstall the libary first, then use the product view to install it again.</source>
        <translation>
Bibliotheken werden mit den derzeit installierten Komponenten neu installiert. Wenn Sie andere Komponenten installieren möchten, deinstallieren Sie die Bibliothek zuerst und installieren Sie sie dann über die Produktansicht erneut.</translation>
    </message>
    <message>
        <source>Reinstall</source>
        <translation>Neu installieren</translation>
    </message>
    <message>
        <source>This action will install the uncompressed content for this Library. Only use this if you are having troubles with the lossless content.

Do you want to continue?</source>
        <translation>Dadurch werden die unkomprimierten Inhalte dieser Bibliothek installiert. Verwenden Sie dies nur, wenn Sie Probleme mit den verlustfrei komprimierten Inhalten haben.

Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Rollback</source>
        <translation>Rollback</translation>
    </message>
    <message>
        <source>A version of this beta product is already installed. Do you want to reinstall it?</source>
        <translation>Eine Version dieses Beta-Produkts ist bereits installiert. Möchten Sie es neu installieren?</translation>
    </message>
    <message>
        <source>Orvane Hard Drive detected. The downloads for libraries which are already available on the drive will be skipped.
Drive: </source>
        <translation>Orvane Hard Drive erkannt. Downloads von Bibliotheken, die bereits auf dem Laufwerk vorhanden sind, werden übersprungen.
Laufwerk: </translation>
    </message>
    <message>
        <source>Don&apos;t show again</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Latest Changes:</source>
        <comment>Changelog</comment>
        <translation>Neueste Änderungen:</translation>
    </message>
    <message>
        <source>Create a zip file with useful information for our support team.

All information will be text based and can be read by you. The file will be saved to the Desktop and NOT sent automatically.

The zip file will contain ONLY the following information:
- Installed XQJ software version and latest available version
- Installed libraries and all installed components with their location
- Preferences of all installed XQJ software
- Log files of all installed XQJ software

Do you want to continue?</source>
        <translation>Erstellt eine ZIP-Datei mit nützlichen Informationen für unser Support-Team.

Alle Informationen liegen als Text vor und können von Ihnen gelesen werden. Die Datei wird auf dem Schreibtisch gespeichert und NICHT automatisch gesendet.

Die ZIP-Datei enthält NUR die folgenden Informationen:
- Installierte Version der XQJ-Software und neueste verfügbare Version
- Installierte Bibliotheken und alle installierten Komponenten mit ihrem Speicherort
- Einstellungen aller installierten XQJ-Software
- Protokolldateien aller installierten XQJ-Software

Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Create File</source>
        <comment>create support file</comment>
        <translation>Datei erstellen</translation>
    </message>
</context>
<context>
    <name>SideBar</name>
    <message>
        <source>Main menu</source>
        <translation>Hauptmenü</translation>
    </message>
    <message>
        <source>NEW</source>
        <translation>NEU</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>Not Installed</source>
        <translation>Nicht installiert</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installiert</translation>
    </message>
    <message>
        <source>All</source>
        <comment>all products</comment>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Additionals</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Dorico Wizard</source>
        <comment>Should not be translated literally</comment>
        <translation>Dorico Wizard</translation>
    </message>
    <message>
        <source>Hold modifier keys and hover over product tiles.</source>
        <translation>Halten Sie Sondertasten gedrückt und fahren Sie über die Produktkacheln.</translation>
    </message>
    <message>
        <source>SHIFT:</source>
        <translation>UMSCHALT:</translation>
    </message>
    <message>
        <source>add products to the current selection</source>
        <translation>Produkte zur aktuellen Auswahl hinzufügen</translation>
    </message>
    <message>
        <source>ALT:</source>
        <translation>ALT:</translation>
    </message>
    <message>
        <source>remove products from the selection</source>
        <translation>Produkte aus der Auswahl entfernen</translation>
    </message>
    <message>
        <source>CTRL + CLICK:</source>
        <translation>STRG + KLICK:</translation>
    </message>
    <message>
        <source>select or deselect whole categories</source>
        <translation>ganze Kategorien aus- oder abwählen</translation>
    </message>
    <message>
        <source>GUID List</source>
        <translation>GUID-Liste</translation>
    </message>
    <message>
        <source>Bramwick Mode</source>
        <translation>Bramwick-Modus</translation>
    </message>
    <message>
        <source>Debug-Mode active</source>
        <translation>Debug-Modus aktiv</translation>
    </message>
    <message>
        <source>Logged in as:</source>
        <translation>Angemeldet als:</translation>
    </message>
</context>
<context>
    <name>SoftwareArchive</name>
    <message>
        <source>Archive:</source>
        <translation>Archiv:</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Requires:</source>
        <translation>Benötigt:</translation>
    </message>
    <message>
        <source>Windows</source>
        <translation>Windows</translation>
    </message>
    <message>
        <source>macOS</source>
        <translation>macOS</translation>
    </message>
</context>
<context>
    <name>SoftwareInfo</name>
    <message>
        <source>Download:</source>
        <translation>Download:</translation>
    </message>
    <message>
        <source>Info:</source>
        <translation>Info:</translation>
    </message>
    <message>
        <source>Installed Version:</source>
        <translation>Installierte Version:</translation>
    </message>
    <message>
        <source>Latest Version:</source>
        <translation>Neueste Version:</translation>
    </message>
    <message>
        <source>Size Download:</source>
        <translation>Downloadgröße:</translation>
    </message>
    <message>
        <source>Size Installed:</source>
        <translation>Installierte Größe:</translation>
    </message>
    <message>
        <source>The latest update for this software cannot be installed, because your operating system does not meet the minimum </source>
        <translation>Das neueste Update dieser Software kann nicht installiert werden, da Ihr Betriebssystem die Mindestanforderungen nicht erfüllt. Siehe </translation>
    </message>
    <message>
        <source>System Requirements</source>
        <translation>Systemanforderungen</translation>
    </message>
    <message>
        <source>Version History:</source>
        <translation>Versionsverlauf:</translation>
    </message>
</context>
<context>
    <name>SoftwareInstaller</name>
    <message>
        <source>Install pending...</source>
        <translation>Installation ausstehend...</translation>
    </message>
    <message>
        <source>Cancelled!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Abgebrochen!</translation>
    </message>
    <message>
        <source>Uninstalling...</source>
        <translation>Wird deinstalliert...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Wird installiert...</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>Helper app could not be started!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Die Hilfsanwendung konnte nicht gestartet werden!</translation>
    </message>
</context>
<context>
    <name>SoftwarePage</name>
    <message>
        <source>Download Location:</source>
        <translation>Speicherort für Downloads:</translation>
    </message>
    <message>
        <source>Select new download location:</source>
        <translation>Neuen Speicherort für Downloads wählen:</translation>
    </message>
    <message>
        <source>Applications Location:</source>
        <translation>Speicherort für Anwendungen:</translation>
    </message>
</context>
<context>
    <name>SortButton</name>
    <message>
        <source>Sort by</source>
        <translation>Sortieren nach</translation>
    </message>
</context>
<context>
    <name>TaskButtons</name>
    <message>
        <source>Resume</source>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausieren</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Remove from list</source>
        <translation>Aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Cancelling will delete any already downloaded data.</source>
        <translation>Beim Abbrechen werden alle bereits heruntergeladenen Daten gelöscht.</translation>
    </message>
</context>
<context>
    <name>TorrentDownload</name>
    <message>
        <source>Download pending...</source>
        <translation>Download ausstehend...</translation>
    </message>
    <message>
        <source>Cancelled!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Abgebrochen!</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>No BitTorrent session</source>
        <translation>Keine BitTorrent-Sitzung</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Wird heruntergeladen...</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <comment>Verifying of already downloaded data</comment>
        <translation>Wird überprüft...</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>Paused...</source>
        <translation>Angehalten...</translation>
    </message>
    <message>
        <source>Error: Could not download the metainfo file</source>
        <translation>Fehler: Die Metainfo-Datei konnte nicht heruntergeladen werden</translation>
    </message>
</context>
<context>
    <name>UpdatePopup</name>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
</context>
<context>
    <name>Utils</name>
    <message>
        <source> left</source>
        <comment>Time left for download/installation to finish</comment>
        <translation> verbleibend</translation>
    </message>
</context>
<context>
    <name>VKSInstaller</name>
    <message>
        <source>The package holds no readable description (.xqjinfo)</source>
        <translation>Das Paket enthält keine lesbare Beschreibung (.xqjinfo)</translation>
    </message>
    <message>
        <source>The package description is too large: %1</source>
        <translation>Die Paketbeschreibung ist zu groß: %1</translation>
    </message>
    <message>
        <source>The package description is not valid: %1</source>
        <translation>Die Paketbeschreibung ist ungültig: %1</translation>
    </message>
    <message>
        <source>The package description names no valid content folder: &quot;%1&quot;</source>
        <translation>Die Paketbeschreibung nennt keinen gültigen Inhaltsordner: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Could not create the folder &quot;%1&quot;</source>
        <translation>Der Ordner &quot;%1&quot; konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>The package holds no content folder &quot;%1&quot;</source>
        <translation>Das Paket enthält keinen Inhaltsordner &quot;%1&quot;</translation>
    </message>
    <message>
        <source>its folder cannot be created</source>
        <translation>sein Ordner kann nicht erstellt werden</translation>
    </message>
    <message>
        <source>a folder of that name is in the way</source>
        <translation>ein Ordner mit diesem Namen ist im Weg</translation>
    </message>
    <message>
        <source>Could not copy &quot;%1&quot;: %2</source>
        <translation>&quot;%1&quot; konnte nicht kopiert werden: %2</translation>
    </message>
    <message>
        <source>Install pending...</source>
        <translation>Installation ausstehend...</translation>
    </message>
    <message>
        <source>Installing...</source>
        <translation>Wird installiert...</translation>
    </message>
    <message>
        <source>The VKS archive &quot;%1&quot; is not a ZIP file that exists</source>
        <translation>Das VKS-Archiv &quot;%1&quot; ist keine vorhandene ZIP-Datei</translation>
    </message>
    <message>
        <source>The VKS folder &quot;%1&quot; is not a valid folder</source>
        <translation>Der VKS-Ordner &quot;%1&quot; ist kein gültiger Ordner</translation>
    </message>
    <message>
        <source>Could not create a folder to unpack &quot;%1&quot;</source>
        <translation>Es konnte kein Ordner zum Entpacken von &quot;%1&quot; erstellt werden</translation>
    </message>
    <message>
        <source>Could not unzip VKS installer &quot;%1&quot;</source>
        <translation>Das VKS-Installationsprogramm &quot;%1&quot; konnte nicht entpackt werden</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>The package holds no VKS description file (.xml)</source>
        <translation>Das Paket enthält keine VKS-Beschreibungsdatei (.xml)</translation>
    </message>
    <message>
        <source>Could not read the VKS description file &quot;%1&quot;</source>
        <translation>Die VKS-Beschreibungsdatei &quot;%1&quot; konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>The install helper is not running; the VKS description file was not written</source>
        <translation>Die Installationshilfe läuft nicht; die VKS-Beschreibungsdatei wurde nicht geschrieben</translation>
    </message>
    <message>
        <source>The install helper could not write the VKS description file &quot;%1&quot;</source>
        <translation>Die Installationshilfe konnte die VKS-Beschreibungsdatei &quot;%1&quot; nicht schreiben</translation>
    </message>
    <message>
        <source>The install helper is not running; the VKS registry values were not written</source>
        <translation>Die Installationshilfe läuft nicht; die VKS-Registrierungswerte wurden nicht geschrieben</translation>
    </message>
    <message>
        <source>The install helper could not write the VKS registry values of &quot;%1&quot;</source>
        <translation>Die Installationshilfe konnte die VKS-Registrierungswerte von &quot;%1&quot; nicht schreiben</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
    <message>
        <source>Cancelled!</source>
        <comment>Download/Installation cancelled</comment>
        <translation>Abgebrochen!</translation>
    </message>
</context>
<context>
    <name>VKSUninstaller</name>
    <message>
        <source>The VKS content folder &quot;%1&quot; is not a valid folder</source>
        <translation>Der VKS-Inhaltsordner &quot;%1&quot; ist kein gültiger Ordner</translation>
    </message>
    <message>
        <source>The install helper is not running</source>
        <translation>Die Installationshilfe läuft nicht</translation>
    </message>
    <message>
        <source>The install helper could not delete the VKS description file &quot;%1&quot;</source>
        <translation>Die Installationshilfe konnte die VKS-Beschreibungsdatei &quot;%1&quot; nicht löschen</translation>
    </message>
    <message>
        <source>The install helper could not delete the VKS registry values of &quot;%1&quot;</source>
        <translation>Die Installationshilfe konnte die VKS-Registrierungswerte von &quot;%1&quot; nicht löschen</translation>
    </message>
    <message>
        <source>Finished!</source>
        <comment>Download/Installation finished</comment>
        <translation>Fertig!</translation>
    </message>
    <message>
        <source>Error: </source>
        <translation>Fehler: </translation>
    </message>
</context>
<context>
    <name>ZONext::DestinationPage</name>
    <message>
        <source>&amp;Existing content folder</source>
        <translation>&amp;Vorhandener Inhaltsordner</translation>
    </message>
    <message>
        <source>New &amp;folder</source>
        <translation>Neuer &amp;Ordner</translation>
    </message>
    <message>
        <source>B&amp;rowse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>Select Destination Location</source>
        <translation>Zielort wählen</translation>
    </message>
    <message>
        <source>Where should the library files be installed?</source>
        <translation>Wo sollen die Bibliotheksdateien installiert werden?</translation>
    </message>
    <message>
        <source>Setup will install the library files in the following folder.</source>
        <translation>Die Bibliotheksdateien werden in den folgenden Ordner installiert.</translation>
    </message>
    <message>
        <source>
To continue, click Next. If you would like to select a different folder, browse the list of content folders or enter a new folder name.

Installing to an SSD drive is recommended for best performance!
</source>
        <translation>
Klicken Sie auf Next, um fortzufahren. Wenn Sie einen anderen Ordner wählen möchten, durchsuchen Sie die Liste der Inhaltsordner oder geben Sie einen neuen Ordnernamen ein.

Für die beste Leistung empfehlen wir die Installation auf eine SSD!
</translation>
    </message>
    <message>
        <source>Select a destination folder...</source>
        <translation>Zielordner wählen...</translation>
    </message>
    <message>
        <source>Adding path to repository...</source>
        <translation>Pfad wird zum Repository hinzugefügt...</translation>
    </message>
    <message>
        <source>Validation</source>
        <translation>Überprüfung</translation>
    </message>
    <message>
        <source>Please select an installation folder before continuing.</source>
        <translation>Bitte wählen Sie einen Installationsordner, bevor Sie fortfahren.</translation>
    </message>
    <message>
        <source>Invalid Destination</source>
        <translation>Ungültiges Ziel</translation>
    </message>
    <message>
        <source>Cannot install to source directory. Please choose a different destination folder.</source>
        <translation>Die Installation in den Quellordner ist nicht möglich. Bitte wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>Cannot install to &apos;%1&apos;. Please choose a different destination folder.</source>
        <translation>Die Installation nach &apos;%1&apos; ist nicht möglich. Bitte wählen Sie einen anderen Zielordner.</translation>
    </message>
    <message>
        <source>Destination folder does not exist.</source>
        <translation>Der Zielordner existiert nicht.</translation>
    </message>
    <message>
        <source>Cannot create a new folder.</source>
        <translation>Es kann kein neuer Ordner erstellt werden.</translation>
    </message>
    <message>
        <source>Folder is not writable.</source>
        <translation>Der Ordner ist nicht beschreibbar.</translation>
    </message>
    <message>
        <source>The destination directory doesn&apos;t have
enough free space for the installation.
    %1 (%2 free, need %3 more)

Please press Ok and specify a different directory.</source>
        <translation>Der Zielordner hat nicht genug freien Speicherplatz
für die Installation.
    %1 (%2 frei, %3 mehr benötigt)

Bitte klicken Sie auf OK und geben Sie einen anderen Ordner an.</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Achtung</translation>
    </message>
    <message>
        <source>Destination location:
        %1

Module size:
        %2

Installed components:
%3
</source>
        <translation>Zielort:
        %1

Modulgröße:
        %2

Installierte Komponenten:
%3
</translation>
    </message>
</context>
<context>
    <name>ZONext::InstallerWizard</name>
    <message>
        <source>Library Installer</source>
        <translation>Bibliotheksinstallation</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
</context>
<context>
    <name>ZONext::IntroPage</name>
    <message>
        <source>Welcome to the Library Installer</source>
        <translation>Willkommen bei der Bibliotheksinstallation</translation>
    </message>
    <message>
        <source>Please quit all sequencers, XQJ utilities and other audio software before continuing.</source>
        <translation>Bitte beenden Sie alle Sequenzer, XQJ-Hilfsprogramme und andere Audiosoftware, bevor Sie fortfahren.</translation>
    </message>
    <message>
        <source>Select components to install:</source>
        <translation>Zu installierende Komponenten wählen:</translation>
    </message>
    <message>
        <source>Press &lt;b&gt;Next&lt;/b&gt; to continue the installation</source>
        <translation>Klicken Sie auf &lt;b&gt;Next&lt;/b&gt;, um die Installation fortzusetzen</translation>
    </message>
    <message>
        <source>A component required by this installation package is missing. Please ensure that the installer components are intact, and restart the installation process.

 Missing component: &apos;%1&apos;</source>
        <translation>Eine Komponente, die dieses Installationspaket benötigt, fehlt. Bitte stellen Sie sicher, dass die Komponenten des Installationsprogramms vollständig sind, und starten Sie die Installation erneut.

 Fehlende Komponente: &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>ZONext::LicensePage</name>
    <message>
        <source>I accept the agreement</source>
        <translation>Ich akzeptiere die Vereinbarung</translation>
    </message>
    <message>
        <source>I do not accept the agreement</source>
        <translation>Ich akzeptiere die Vereinbarung nicht</translation>
    </message>
    <message>
        <source>License Agreement</source>
        <translation>Lizenzvereinbarung</translation>
    </message>
    <message>
        <source>Please read the following important information before continuing.</source>
        <translation>Bitte lesen Sie die folgenden wichtigen Informationen, bevor Sie fortfahren.</translation>
    </message>
    <message>
        <source>Please read the following License Agreement. You must accept the terms of this agreement before continuing with the installation.</source>
        <translation>Bitte lesen Sie die folgende Lizenzvereinbarung. Sie müssen die Bedingungen dieser Vereinbarung akzeptieren, bevor Sie mit der Installation fortfahren.</translation>
    </message>
</context>
<context>
    <name>ZONext::ProgressPage</name>
    <message>
        <source>Preparing installation...</source>
        <translation>Installation wird vorbereitet...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Installation progress</source>
        <translation>Installationsfortschritt</translation>
    </message>
    <message>
        <source>Please wait while files are being installed...</source>
        <translation>Bitte warten Sie, während die Dateien installiert werden...</translation>
    </message>
    <message>
        <source>Deleting installed files...</source>
        <translation>Installierte Dateien werden gelöscht...</translation>
    </message>
    <message>
        <source>Aborted.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Installation was incomplete</source>
        <translation>Die Installation ist unvollständig</translation>
    </message>
    <message>
        <source>Press Quit button to exit setup.</source>
        <translation>Klicken Sie auf Beenden, um die Installation zu beenden.</translation>
    </message>
    <message>
        <source>Installation completed!</source>
        <translation>Installation abgeschlossen!</translation>
    </message>
    <message>
        <source>Press Finish to exit setup.</source>
        <translation>Klicken Sie auf Finish, um die Installation zu beenden.</translation>
    </message>
</context>
</TS>
