<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="de">
<context>
    <name>tvl::Messages</name>
    <message>
        <source>Zeile %1 „%2“: %3</source>
        <translation>Line %1 “%2”: %3</translation>
    </message>
    <message>
        <source>Größe &amp; Gewicht</source>
        <translation>Size &amp; weight &#8364;</translation>
    </message>
    <message>
        <source>Lächeln</source>
        <translation>Smile &#x263A;</translation>
    </message>
</context>
<context>
    <name>tvl::Probe</name>
    <message>
        <source>&lt;Datei&gt; &quot;%1&quot; &apos;x&apos;</source>
        <translation>&lt;file&gt; &quot;%1&quot; &apos;x&apos; &#x263A;</translation>
    </message>
    <message>
        <source>Zwei
Zeilen; [eckig</source>
        <translation>Two
lines; [square</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>Online probe</translation>
    </message>
    <message>
        <source>Halb fertig</source>
        <translation type="unfinished">Half done</translation>
    </message>
    <message>
        <source>Leer</source>
        <translation></translation>
    </message>
</context>
<context>
    <name>tvl::Other</name>
    <message>
        <source>Online</source>
        <translation>Online other</translation>
    </message>
</context>
</TS>
