<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>LogView</name>
    <message>
        <source>Logdatei-Betrachter</source>
        <translation>Log viewer</translation>
    </message>
    <message>
        <source>Markierte Dauer</source>
        <translation>Marked duration</translation>
    </message>
    <message>
        <source>Markiert: 00:00:00, 0 Einträge</source>
        <translation>Marked: 00:00:00, 0 entries</translation>
    </message>
    <message>
        <source>angefangene Minuten: 0</source>
        <translation>Minutes begun: 0</translation>
    </message>
    <message>
        <source>alles</source>
        <translation>all</translation>
    </message>
    <message>
        <source>nichts</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>akt. Monat</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>Neu laden</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>Info</source>
        <translation>About</translation>
    </message>
    <message>
        <source>© 2026 die Tarvelo-Autoren</source>
        <translation>© 2026 the Tarvelo authors</translation>
    </message>
    <message>
        <source>Protokolliert das DFÜ-Netzwerk von Win9x. </source>
        <translation>Logs the dial-up networking of Win9x. </translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>TChart</name>
    <message>
        <source>Stunden</source>
        <translation>Hours</translation>
    </message>
    <message>
        <source>Ein symbolischer Verweis; Tarvelo schreibt kein Diagramm hindurch</source>
        <translation>A symbolic link; Tarvelo writes no chart through it</translation>
    </message>
    <message>
        <source>Ein Ordner, kein Bild</source>
        <translation>A folder, not a picture</translation>
    </message>
    <message>
        <source>Ein Gerät, kein Bild</source>
        <translation>A device, not a picture</translation>
    </message>
    <message>
        <source>Keine gewöhnliche Datei, kein Bild</source>
        <translation>Not a regular file, not a picture</translation>
    </message>
    <message>
        <source>Die Datei gehört einem anderen Benutzer; Tarvelo ersetzt sie nicht</source>
        <translation>The file belongs to another user; Tarvelo does not replace it</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Heute</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Stoppuhr von Heute</source>
        <translation>Online time today</translation>
    </message>
    <message>
        <source>akt. Monat</source>
        <translation>This month</translation>
    </message>
    <message>
        <source>Stoppuhr von diesem Monat</source>
        <translation>Online time this month</translation>
    </message>
    <message>
        <source>Gesamt</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>Stoppuhr gesamt</source>
        <translation>Online time in all</translation>
    </message>
    <message>
        <source>Stoppuhr jetzt</source>
        <translation>Online time of this session</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stopp</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>&amp;Info...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>&amp;Logdatei-Betrachter</source>
        <translation>&amp;Log viewer</translation>
    </message>
    <message>
        <source>&amp;Beenden</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Statistik...</source>
        <translation>&amp;Statistics...</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Tarvelo läuft als Dienst für dieses Log; `tvl status` zeigt die laufende Sitzung.</source>
        <translation>Tarvelo runs as a service for this log; `tvl status` shows the running session.</translation>
    </message>
</context>
<context>
    <name>tvl::Messages</name>
    <message>
        <source>Datei nicht gefunden</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>Ungültiger Dateiname</source>
        <translation>Invalid file name</translation>
    </message>
    <message>
        <source>Zu viele Dateien geöffnet</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>Dateizugriff verweigert</source>
        <translation>File access denied</translation>
    </message>
    <message>
        <source>Lesen nach Dateiende (EOF)</source>
        <translation>Read beyond end of file</translation>
    </message>
    <message>
        <source>Kapazität der Diskette/Festplatte erschöpft</source>
        <translation>Disk full</translation>
    </message>
    <message>
        <source>Ungültige numerische Eingabe</source>
        <translation>Invalid numeric input</translation>
    </message>
    <message>
        <source>I/O-Fehler %1</source>
        <translation>I/O error %1</translation>
    </message>
    <message>
        <source>Die Datei %1 gehört einem anderen Benutzer; Tarvelo liest und schreibt sie nicht</source>
        <translation>The file %1 belongs to another user; Tarvelo neither reads nor writes it</translation>
    </message>
    <message>
        <source>Die Datei %1 liegt auf einem schreibgeschützten Datenträger</source>
        <translation>The file %1 lies on a read-only disk</translation>
    </message>
    <message>
        <source>%1 ist ein Ordner, keine Datei</source>
        <translation>%1 is a folder, not a file</translation>
    </message>
    <message>
        <source>%1 ist keine gewöhnliche Datei</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>Die Datei %1 ist ein Verweis auf %2, das es nicht gibt</source>
        <translation>The file %1 is a link to %2, which does not exist</translation>
    </message>
    <message>
        <source>Zugriff verweigert: %1 liegt in einem Ordner, den Tarvelo nicht öffnen darf</source>
        <translation>Access denied: %1 lies in a folder that Tarvelo may not open</translation>
    </message>
    <message>
        <source>Zugriff verweigert: %1 gehört einem anderen Benutzer</source>
        <translation>Access denied: %1 belongs to another user</translation>
    </message>
    <message>
        <source>Zugriff verweigert: %1</source>
        <translation>Access denied: %1</translation>
    </message>
    <message>
        <source>Die Datei %1 ist ein symbolischer Verweis; Tarvelo folgt ihm nicht</source>
        <translation>The file %1 is a symbolic link; Tarvelo does not follow it</translation>
    </message>
    <message>
        <source>&apos;%1&apos; ist keine gültige Zeit</source>
        <translation>&apos;%1&apos; is not a valid time</translation>
    </message>
    <message>
        <source>&apos;%1&apos; ist kein gültiges Datum</source>
        <translation>&apos;%1&apos; is not a valid date</translation>
    </message>
    <message>
        <source>Konnte %1 nicht löschen!</source>
        <translation>Could not delete %1!</translation>
    </message>
    <message>
        <source>Es existiert keine Logdate.</source>
        <translation>There is no log file.</translation>
    </message>
    <message>
        <source>Markiert: 00:00:00, 0 Einträge</source>
        <translation>Marked: 00:00:00, 0 entries</translation>
    </message>
    <message>
        <source>Markiert: %1, %2 Eintrag</source>
        <translation>Marked: %1, %2 entry</translation>
    </message>
    <message>
        <source>Markiert: %1, %2 Einträge</source>
        <translation>Marked: %1, %2 entries</translation>
    </message>
    <message>
        <source>angefangene Minuten: 0</source>
        <translation>Minutes begun: 0</translation>
    </message>
    <message>
        <source>angefangene Minuten: %1</source>
        <translation>Minutes begun: %1</translation>
    </message>
    <message>
        <source>Zeitraum</source>
        <translation>Period</translation>
    </message>
    <message>
        <source>Verbindung</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Sitzungen</source>
        <translation>Sessions</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online</translation>
    </message>
    <message>
        <source>angefangene Minuten</source>
        <translation>Minutes begun</translation>
    </message>
    <message>
        <source>längste</source>
        <translation>Longest</translation>
    </message>
    <message>
        <source>Summe</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>länger als 1 MiB</source>
        <translation>longer than 1 MiB</translation>
    </message>
    <message>
        <source>Zeile %1: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>Zeile %1 „%2“: %3</source>
        <translation>Line %1 “%2”: %3</translation>
    </message>
    <message>
        <source>Sperrdatei %1</source>
        <translation>Lock file %1</translation>
    </message>
    <message>
        <source>Socket-Ordner %1</source>
        <translation>Socket folder %1</translation>
    </message>
    <message>
        <source>Datenordner %1</source>
        <translation>Data folder %1</translation>
    </message>
    <message>
        <source>(ohne Kommentar)</source>
        <translation>(no comment)</translation>
    </message>
    <message>
        <source>Andere</source>
        <translation>Others</translation>
    </message>
    <message>
        <source>%1 Sitzung</source>
        <translation>%1 session</translation>
    </message>
    <message>
        <source>%1 Sitzungen</source>
        <translation>%1 sessions</translation>
    </message>
    <message>
        <source>zusammen</source>
        <translation>together</translation>
    </message>
    <message>
        <source>Online-Zeit nach Tag</source>
        <translation>Time online by day</translation>
    </message>
    <message>
        <source>Online-Zeit nach Woche</source>
        <translation>Time online by week</translation>
    </message>
    <message>
        <source>Online-Zeit nach Monat</source>
        <translation>Time online by month</translation>
    </message>
    <message>
        <source>Online-Zeit nach Jahr</source>
        <translation>Time online by year</translation>
    </message>
    <message>
        <source>Online-Zeit nach Verbindung</source>
        <translation>Time online by connection</translation>
    </message>
    <message>
        <source>%1 bis %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>ab %1</source>
        <translation>from %1</translation>
    </message>
    <message>
        <source>bis %1</source>
        <translation>until %1</translation>
    </message>
    <message>
        <source>das ganze Log</source>
        <translation>the whole log</translation>
    </message>
    <message>
        <source>Ungültiges Stundenbudget &apos;%1&apos; (erlaubt sind etwa 40, 40h, 40:30 oder 40,5h)</source>
        <translation>Invalid hour budget &apos;%1&apos; (allowed are, for example, 40, 40h, 40:30 or 40.5h)</translation>
    </message>
    <message>
        <source>Ungültiger Zyklusbeginn &apos;%1&apos; (erlaubt ist ein Tag von 1 bis 28)</source>
        <translation>Invalid cycle start &apos;%1&apos; (allowed is a day from 1 to 28)</translation>
    </message>
    <message>
        <source>Ungültige Warnschwellen &apos;%1&apos; (erlaubt sind Prozente von 1 bis 100, etwa 80,90,100)</source>
        <translation>Invalid warning levels &apos;%1&apos; (allowed are percentages from 1 to 100, for example 80,90,100)</translation>
    </message>
    <message>
        <source>Ungültiges Verbindungsmuster &apos;%1&apos;</source>
        <translation>Invalid connection pattern &apos;%1&apos;</translation>
    </message>
    <message>
        <source>%1, [budget]: %2</source>
        <translation>%1, [budget]: %2</translation>
    </message>
    <message>
        <source>%1 von %2 h, noch %3 h bis %4</source>
        <translation>%1 of %2 h, %3 h left until %4</translation>
    </message>
    <message>
        <source>ab dem zweiten Tag des Zyklus</source>
        <translation>from the cycle&apos;s second day</translation>
    </message>
    <message>
        <source>reicht bis Zyklusende</source>
        <translation>lasts to the end of the cycle</translation>
    </message>
    <message>
        <source>aufgebraucht am %1</source>
        <translation>used up on %1</translation>
    </message>
    <message>
        <source>aufgebraucht</source>
        <translation>used up</translation>
    </message>
    <message>
        <source>Zyklus: %1 bis %2</source>
        <translation>Cycle: %1 to %2</translation>
    </message>
    <message>
        <source>Verbraucht: %1 von %2 h (%3 %)</source>
        <translation>Used: %1 of %2 h (%3 %)</translation>
    </message>
    <message>
        <source>Übrig: %1 h</source>
        <translation>Left: %1 h</translation>
    </message>
    <message>
        <source>Prognose: %1</source>
        <translation>Projection: %1</translation>
    </message>
    <message>
        <source>Stundenbudget aufgebraucht</source>
        <translation>Hour budget used up</translation>
    </message>
    <message>
        <source>%1 % des Stundenbudgets verbraucht</source>
        <translation>%1 % of the hour budget used</translation>
    </message>
    <message>
        <source>Konnte %1 nicht schreiben: %2</source>
        <translation>Could not write %1: %2</translation>
    </message>
    <message>
        <source>Konnte %1 nicht lesen: %2</source>
        <translation>Could not read %1: %2</translation>
    </message>
    <message>
        <source>Konnte %1 nicht sperren: %2</source>
        <translation>Could not lock %1: %2</translation>
    </message>
    <message>
        <source>Die Einstellungen %1 sind keine gewöhnliche Datei; Tarvelo liest sie nicht</source>
        <translation>The settings %1 are no regular file; Tarvelo does not read them</translation>
    </message>
    <message>
        <source>Die Einstellungen %1 sind größer als 64 KiB; Tarvelo liest sie nicht</source>
        <translation>The settings %1 are larger than 64 KiB; Tarvelo does not read them</translation>
    </message>
    <message>
        <source>Online-Zeit nach Abrechnungszyklus</source>
        <translation>Online time by billing cycle</translation>
    </message>
</context>
<context>
    <name>tvl::Service</name>
    <message>
        <source>Stundenbudget: %1</source>
        <translation>Hour budget: %1</translation>
    </message>
    <message>
        <source>Kein Sitzungsbus: Hinweise zum Stundenbudget nur im Journal.</source>
        <translation>No session bus: hour budget notices only in the journal.</translation>
    </message>
    <message>
        <source>Der Sitzungsbus antwortet nicht: Hinweis nicht gezeigt.</source>
        <translation>The session bus does not answer: notice not shown.</translation>
    </message>
    <message>
        <source>Sitzung beginnt: %1</source>
        <translation>Session begins: %1</translation>
    </message>
    <message>
        <source>Sitzung beendet: %1, %2</source>
        <translation>Session ended: %1, %2</translation>
    </message>
    <message>
        <source>Aufruf: tvl-service [--log DATEI] [--config DATEI] [--ignore NAME]... [--group-readable]
        tvl-service status [--log DATEI] [--config DATEI] [--format text|json] [--follow]

Misst ohne Desktop, wie lange der Rechner über DFÜ-, Mobilfunk- und VPN-Verbindungen
online ist, und führt dasselbe Log wie das Programm im Infobereich.
&quot;status&quot; zeigt die laufende Sitzung (oder die heutige Zeit) in einer Zeile.
</source>
        <translation>Usage: tvl-service [--log FILE] [--config FILE] [--ignore NAME]... [--group-readable]
       tvl-service status [--log FILE] [--config FILE] [--format text|json] [--follow]

Measures without a desktop how long the computer is online through dial-up, mobile and VPN
connections, and keeps the same log as the program in the notification area.
&quot;status&quot; shows the running session (or today&apos;s time) in one line.
</translation>
    </message>
    <message>
        <source>Kein Socket für Statusabfragen: %1: %2</source>
        <translation>No socket for status requests: %1: %2</translation>
    </message>
    <message>
        <source>Tarvelo im Infobereich (PID %1)</source>
        <translation>Tarvelo in the notification area (PID %1)</translation>
    </message>
    <message>
        <source>ein anderer tvl-service (PID %1)</source>
        <translation>another tvl-service (PID %1)</translation>
    </message>
    <message>
        <source>ein anderes Tarvelo</source>
        <translation>another Tarvelo</translation>
    </message>
    <message>
        <source>Das Log %1 führt schon %2; es wird nicht zweimal geführt.</source>
        <translation>The log %1 is already kept by %2; it is not kept twice.</translation>
    </message>
    <message>
        <source>Kein Socket für Statusabfragen: %1</source>
        <translation>No socket for status requests: %1</translation>
    </message>
    <message>
        <source>--log braucht eine Datei.</source>
        <translation>--log needs a file.</translation>
    </message>
    <message>
        <source>--config braucht eine Datei.</source>
        <translation>--config needs a file.</translation>
    </message>
    <message>
        <source>--ignore braucht einen Namen.</source>
        <translation>--ignore needs a name.</translation>
    </message>
    <message>
        <source>--format ist text oder json.</source>
        <translation>--format is text or json.</translation>
    </message>
    <message>
        <source>Unbekannte Angabe: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>Kein Ort für Log und Prüfpunkt: %1</source>
        <translation>No place for log and checkpoint: %1</translation>
    </message>
    <message>
        <source>&apos;%1&apos; ist keine Datei.</source>
        <translation>&apos;%1&apos; is not a file.</translation>
    </message>
</context>
<context>
    <name>tvl::TBudgetCommand</name>
    <message>
        <source>Kein Stundenbudget gesetzt; tvl budget 40h setzt eines.</source>
        <translation>No hour budget is set; tvl budget 40h sets one.</translation>
    </message>
    <message>
        <source>Das Stundenbudget je Abrechnungszyklus: zeigen, setzen (STUNDEN wie 40, 40h, 40:30 oder 40,5h) oder mit off abschalten. Bei 80, 90 und 100 % meldet sich Tarvelo.</source>
        <translation>The hour budget per billing cycle: show it, set it (HOURS as 40, 40h, 40:30 or 40.5h) or switch it off with off. Tarvelo tells you at 80, 90 and 100 %.</translation>
    </message>
    <message>
        <source>Erster Tag des Zyklus im Monat, 1 bis 28 (Vorgabe 1).</source>
        <translation>The cycle&apos;s first day of the month, 1 to 28 (default 1).</translation>
    </message>
    <message>
        <source>tag</source>
        <translation>day</translation>
    </message>
    <message>
        <source>Nur Sitzungen zählen, deren Kommentar dem MUSTER entspricht (wie Firma*); mehrfach möglich, * zählt wieder alle.</source>
        <translation>Count only sessions whose comment matches PATTERN (like Firma*); may be given more than once, * counts all again.</translation>
    </message>
    <message>
        <source>muster</source>
        <translation>pattern</translation>
    </message>
    <message>
        <source>Ausgabe: text (Vorgabe) oder json.</source>
        <translation>Output: text (default) or json.</translation>
    </message>
    <message>
        <source>form</source>
        <translation>format</translation>
    </message>
    <message>
        <source>Das Budget je Zyklus, oder off.</source>
        <translation>The budget per cycle, or off.</translation>
    </message>
    <message>
        <source>Beispiel:
  tvl budget 40h --cycle-start 15 --connection &apos;Firma*&apos;
  tvl budget --format json
</source>
        <translation>Example:
  tvl budget 40h --cycle-start 15 --connection &apos;Firma*&apos;
  tvl budget --format json
</translation>
    </message>
    <message>
        <source>Unbekanntes Argument &apos;%1&apos;.</source>
        <translation>Unknown argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Unbekannte Ausgabe &apos;%1&apos;.</source>
        <translation>Unknown output &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>stunden</source>
        <translation>hours</translation>
    </message>
    <message>
        <source>[stunden|off]</source>
        <translation>[hours|off]</translation>
    </message>
    <message>
        <source>  sudo tvl budget --system 40h   (das Budget des Systemdienstes)
</source>
        <translation>  sudo tvl budget --system 40h   (the system service&apos;s budget)
</translation>
    </message>
    <message>
        <source>Das Budget des Systemdienstes in %1 ändert nur root: sudo tvl budget --system ...</source>
        <translation>Only root changes the system service&apos;s budget in %1: sudo tvl budget --system ...</translation>
    </message>
</context>
<context>
    <name>tvl::TCommandLine</name>
    <message>
        <source>Autostart aus: %1</source>
        <translation>Autostart off: %1</translation>
    </message>
    <message>
        <source>--autostart nimmt on oder off, nicht &apos;%1&apos;.</source>
        <translation>--autostart takes on or off, not &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Der Ordner lässt sich nicht anlegen.</source>
        <translation>The folder cannot be created.</translation>
    </message>
    <message>
        <source>Autostart an: %1</source>
        <translation>Autostart on: %1</translation>
    </message>
    <message>
        <source>gruppe</source>
        <translation>group</translation>
    </message>
    <message>
        <source>Erster Tag, JJJJ-MM-TT.</source>
        <translation>First day, YYYY-MM-DD.</translation>
    </message>
    <message>
        <source>datum</source>
        <translation>date</translation>
    </message>
    <message>
        <source>Letzter Tag, JJJJ-MM-TT.</source>
        <translation>Last day, YYYY-MM-DD.</translation>
    </message>
    <message>
        <source>Nur Sitzungen, deren Kommentar TEXT enthält (Groß/klein gleich).</source>
        <translation>Only sessions whose comment contains TEXT (upper and lower case alike).</translation>
    </message>
    <message>
        <source>text</source>
        <translation>text</translation>
    </message>
    <message>
        <source>Ausgabe: table (Vorgabe), csv, json.</source>
        <translation>Output: table (default), csv, json.</translation>
    </message>
    <message>
        <source>form</source>
        <translation>format</translation>
    </message>
    <message>
        <source>Ein anderes Log als das des Programms (eine Datei oder eine Pipe).</source>
        <translation>A log other than the program&apos;s (a file or a pipe).</translation>
    </message>
    <message>
        <source>datei</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Unbekanntes Argument &apos;%1&apos;.</source>
        <translation>Unknown argument &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Unbekannte Gruppe &apos;%1&apos;.</source>
        <translation>Unknown group &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Unbekannte Form &apos;%1&apos;.</source>
        <translation>Unknown format &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--%1 ist kein Datum JJJJ-MM-TT: &apos;%2&apos;.</source>
        <translation>--%1 is not a date YYYY-MM-DD: &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>--from liegt nach --to.</source>
        <translation>--from lies after --to.</translation>
    </message>
    <message>
        <source>Kein Log: %1</source>
        <translation>No log: %1</translation>
    </message>
    <message>
        <source>&apos;%1&apos; ist ein Ordner.</source>
        <translation>&apos;%1&apos; is a folder.</translation>
    </message>
    <message>
        <source>&apos;%1&apos; ist keine Datei.</source>
        <translation>&apos;%1&apos; is not a file.</translation>
    </message>
    <message>
        <source>... und %1 weitere Zeilen nicht lesbar.</source>
        <translation>... and %1 more lines not readable.</translation>
    </message>
    <message>
        <source>Die meisten Zeilen lesen sich nicht mit den Datums- und Zeitformen von %1 (%2, %3); das Log stammt vielleicht von einem System mit anderen Einstellungen.</source>
        <translation>Most lines do not read with the date and time formats of %1 (%2, %3); the log may come from a system with other settings.</translation>
    </message>
    <message>
        <source>Misst, wie lange der Rechner über DFÜ-, Mobilfunk- und VPN-Verbindungen online ist, und führt ein Log der Sitzungen.

Log: %1
Prüfpunkt: %2</source>
        <translation>Measures how long the computer is online through dial-up, mobile broadband and VPN connections, and keeps a log of the sessions.

Log: %1
Checkpoint: %2</translation>
    </message>
    <message>
        <source>Mit dem Desktop starten: on oder off.</source>
        <translation>Start with the desktop: on or off.</translation>
    </message>
    <message>
        <source>Diese Verbindung nicht zählen (Schnittstelle oder NetworkManager-Name, Muster wie tailscale*); mehrfach möglich.</source>
        <translation>Do not count this connection (interface or NetworkManager name, patterns like tailscale*); may be given more than once.</translation>
    </message>
    <message>
        <source>name</source>
        <translation>name</translation>
    </message>
    <message>
        <source>Online-Zeit nach Zeiträumen; tvl report --help.</source>
        <translation>Online time by period; tvl report --help.</translation>
    </message>
    <message>
        <source>Die Optionen des Berichts stehen hinter report: %1</source>
        <translation>The report&apos;s options go after report: %1</translation>
    </message>
    <message>
        <source>Ein Diagramm statt der Tabelle in DATEI schreiben: .svg oder .png.</source>
        <translation>Write a chart instead of the table to FILE: .svg or .png.</translation>
    </message>
    <message>
        <source>Größe des Diagramms in Pixeln, BxH (Vorgabe 1200x600).</source>
        <translation>Size of the chart in pixels, WxH (default 1200x600).</translation>
    </message>
    <message>
        <source>BxH</source>
        <translation>WxH</translation>
    </message>
    <message>
        <source>--chart schreibt .svg oder .png, nicht &apos;%1&apos;.</source>
        <translation>--chart writes .svg or .png, not &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>--size ist keine Größe BxH von %1 bis %2 Pixeln: &apos;%3&apos;.</source>
        <translation>--size is no size WxH of %1 to %2 pixels: &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>--size gilt nur mit --chart.</source>
        <translation>--size applies only with --chart.</translation>
    </message>
    <message>
        <source>Ein Diagramm braucht die Anwendung mit Fenstern.</source>
        <translation>A chart needs the application with windows.</translation>
    </message>
    <message>
        <source>Das Stundenbudget je Abrechnungszyklus; tvl budget --help.</source>
        <translation>The hour budget per billing cycle; tvl budget --help.</translation>
    </message>
    <message>
        <source>Online-Zeit des Logs nach Tag, Woche, Monat, Jahr, Abrechnungszyklus oder Verbindung. Liest das Log nur.</source>
        <translation>The log&apos;s online time by day, week, month, year, billing cycle or connection. Only reads the log.</translation>
    </message>
    <message>
        <source>Gruppen: day, week, month (Vorgabe), year, connection, cycle.</source>
        <translation>Groups: day, week, month (default), year, connection, cycle.</translation>
    </message>
    <message>
        <source>Rückgabewerte:
  0  der Bericht
  1  das Log lässt sich nicht lesen
  2  falsche Optionen
  3  der Bericht, aber Zeilen des Logs waren nicht lesbar (auf stderr)

Ein Abrechnungszyklus (--by cycle) beginnt jeden Monat am Tag cycle_start
aus [budget] der Einstellungen (1 bis 28, Vorgabe 1; tvl budget ...
--cycle-start N), wie er jetzt steht, für das ganze Log:
  %1

Beispiel:
  tvl report --by day --from 2026-12-01 --to 2026-12-31 --format csv
  tvl report --by month --chart monate.svg
  tvl report --by cycle --format json
</source>
        <translation>Exit codes:
  0  the report
  1  the log cannot be read
  2  wrong options
  3  the report, but lines of the log could not be read (on stderr)

A billing cycle (--by cycle) begins each month on the day cycle_start
of [budget] in the settings (1 to 28, default 1; tvl budget ...
--cycle-start N), as it is set now, for the whole log:
  %1

Example:
  tvl report --by day --from 2026-12-01 --to 2026-12-31 --format csv
  tvl report --by month --chart months.svg
  tvl report --by cycle --format json
</translation>
    </message>
    <message>
        <source>Das Log und die Einstellungen des Systemdienstes (tarvelo-system.service).</source>
        <translation>The log and the settings of the system service (tarvelo-system.service).</translation>
    </message>
    <message>
        <source>Eine andere Einstellungsdatei als die eigene.</source>
        <translation>A settings file other than your own.</translation>
    </message>
    <message>
        <source>--system und --config gehen nicht zusammen.</source>
        <translation>--system and --config do not go together.</translation>
    </message>
    <message>
        <source>--config braucht eine Datei.</source>
        <translation>--config needs a file.</translation>
    </message>
    <message>
        <source>Die laufende Sitzung in einer Zeile, für Statusleisten; tvl status --help.</source>
        <translation>The running session in one line, for status bars; tvl status --help.</translation>
    </message>
    <message>
        <source>Die laufende Sitzung des Programms, das das Log führt (Tarvelo im Infobereich oder tvl-service), in einer Zeile für Statusleisten; ohne laufendes Programm die heutige Zeit aus dem Log.</source>
        <translation>The running session of the program that keeps the log (Tarvelo in the notification area or tvl-service) in one line for status bars; with no program running, today&apos;s time from the log.</translation>
    </message>
    <message>
        <source>Ausgabe: text (Vorgabe) oder json (mit dem Budget).</source>
        <translation>Output: text (default) or json (with the budget).</translation>
    </message>
    <message>
        <source>Weiter fragen, jede Sekunde; eine Zeile, sooft sich etwas ändert.</source>
        <translation>Keep asking, every second; a line whenever something changes.</translation>
    </message>
    <message>
        <source>Ein anderes Log als das des Programms.</source>
        <translation>A log other than the program&apos;s.</translation>
    </message>
    <message>
        <source>Beispiel:
  tvl status
  tvl status --format json --follow
  tvl status --system
</source>
        <translation>Example:
  tvl status
  tvl status --format json --follow
  tvl status --system
</translation>
    </message>
    <message>
        <source>--format ist text oder json.</source>
        <translation>--format is text or json.</translation>
    </message>
    <message>
        <source>--log braucht eine Datei.</source>
        <translation>--log needs a file.</translation>
    </message>
    <message>
        <source>%1 lässt sich nicht starten: %2</source>
        <translation>%1 cannot be started: %2</translation>
    </message>
</context>
<context>
    <name>tvl::TLogView</name>
    <message>
        <source>Tag</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Startzeit</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stoppzeit</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Dauer</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Kommentar</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>tvl::TOptions</name>
    <message>
        <source>Zeigt Hilfe zu den Kommandozeilenoptionen an.</source>
        <translation>Displays help on commandline options.</translation>
    </message>
    <message>
        <source>Zeigt Versionsinformation an.</source>
        <translation>Displays version information.</translation>
    </message>
    <message>
        <source>Wert unerwartet nach &apos;%1&apos;.</source>
        <translation>Unexpected value after &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Nach &apos;%1&apos; fehlt der Wert.</source>
        <translation>Missing value after &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Unbekannte Option &apos;%1&apos;.</source>
        <translation>Unknown option &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Unbekannte Optionen: %1.</source>
        <translation>Unknown options: %1.</translation>
    </message>
    <message>
        <source>[Optionen]</source>
        <translation>[options]</translation>
    </message>
    <message>
        <source>Aufruf: %1</source>
        <translation>Usage: %1</translation>
    </message>
    <message>
        <source>Optionen:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>Argumente:</source>
        <translation>Arguments:</translation>
    </message>
</context>
<context>
    <name>tvl::TStart</name>
    <message>
        <source>Kein Ort für Log und Prüfpunkt: %1</source>
        <translation>No place for log and checkpoint: %1</translation>
    </message>
    <message>
        <source>Keine Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.</source>
        <translation>No display: neither DISPLAY nor WAYLAND_DISPLAY is set.</translation>
    </message>
    <message>
        <source>Die Anzeige lässt sich nicht öffnen (Qt: keine Plattform startet).</source>
        <translation>The display cannot be opened (Qt: no platform starts).</translation>
    </message>
    <message>
        <source>Kein Socket für weitere Starts: %1</source>
        <translation>No socket for later starts: %1</translation>
    </message>
    <message>
        <source>Ein laufendes Tarvelo mit demselben Log antwortet nicht.</source>
        <translation>A running Tarvelo with the same log does not answer.</translation>
    </message>
</context>
<context>
    <name>tvl::TStatistik</name>
    <message>
        <source>Statistik</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>Letzte 31 Tage</source>
        <translation>Last 31 days</translation>
    </message>
    <message>
        <source>Letzte 12 Monate</source>
        <translation>Last 12 months</translation>
    </message>
    <message>
        <source>Dieser Monat</source>
        <translation>This month</translation>
    </message>
</context>
</TS>
