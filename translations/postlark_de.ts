<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AnnouncedStore</name>
    <message>
        <source>it is not a list of mails</source>
        <translation>sie ist keine Liste von Mails</translation>
    </message>
    <message>
        <source>it is not a file of this program</source>
        <translation>sie ist keine Datei dieses Programms</translation>
    </message>
    <message>
        <source>it belongs to another mailbox</source>
        <translation>sie gehört zu einem anderen Postfach</translation>
    </message>
    <message>
        <source>it is too large</source>
        <translation>sie ist zu groß</translation>
    </message>
    <message>
        <source>it is no plain file of yours that only you may change</source>
        <translation>sie ist keine gewöhnliche Datei von Ihnen, die nur Sie ändern dürfen</translation>
    </message>
    <message>
        <source>The list of mails already announced could not be read (%1), so mails waiting now are announced again. </source>
        <translation>Die Liste der schon gemeldeten Mails konnte nicht gelesen werden (%1), daher werden die jetzt wartenden Mails erneut gemeldet. </translation>
    </message>
    <message>
        <source>The file was set aside as %1.</source>
        <translation>Die Datei wurde als %1 beiseitegelegt.</translation>
    </message>
    <message>
        <source>The file %1 was left as it is.</source>
        <translation>Die Datei %1 blieb, wie sie ist.</translation>
    </message>
</context>
<context>
    <name>AutoStartEntry</name>
    <message>
        <source>The program&apos;s file name cannot be written into a desktop entry.</source>
        <translation>Der Dateiname des Programms kann nicht in einen Desktop-Eintrag geschrieben werden.</translation>
    </message>
    <message>
        <source>Cannot create the folder </source>
        <translation>Der Ordner kann nicht angelegt werden: </translation>
    </message>
</context>
<context>
    <name>CheckReport</name>
    <message>
        <source>No new mails for : </source>
        <translation>Keine neuen Mails für : </translation>
    </message>
    <message>
        <source> ] Old</source>
        <translation> ] alte</translation>
    </message>
    <message>
        <source>Mail check failed : </source>
        <translation>Mailprüfung fehlgeschlagen : </translation>
    </message>
    <message>
        <source>Could not read new mail : </source>
        <translation>Neue Mail nicht lesbar : </translation>
    </message>
    <message>
        <source>Login failed : </source>
        <translation>Anmeldung fehlgeschlagen : </translation>
    </message>
</context>
<context>
    <name>DataProtection</name>
    <message>
        <source>the encryption library could not start</source>
        <translation>die Verschlüsselungsbibliothek konnte nicht starten</translation>
    </message>
    <message>
        <source>the stored value is too short</source>
        <translation>der gespeicherte Wert ist zu kurz</translation>
    </message>
    <message>
        <source>it was not sealed with this user&apos;s key, or it was changed</source>
        <translation>er wurde nicht mit dem Schlüssel dieses Benutzers versiegelt, oder er wurde verändert</translation>
    </message>
</context>
<context>
    <name>FailureReason</name>
    <message>
        <source>the server closed the connection</source>
        <translation>Server hat Verbindung beendet</translation>
    </message>
    <message>
        <source>the server did not answer in time</source>
        <translation>keine Antwort vom Server</translation>
    </message>
    <message>
        <source>another program is using the mailbox</source>
        <translation>Postfach anderweitig belegt</translation>
    </message>
    <message>
        <source>the mail server has a passing problem</source>
        <translation>Server hat vorübergehendes Problem</translation>
    </message>
    <message>
        <source>the mail server has a lasting problem</source>
        <translation>Server hat dauerhaftes Problem</translation>
    </message>
    <message>
        <source>the connection broke off</source>
        <translation>die Verbindung brach ab</translation>
    </message>
    <message>
        <source>the server&apos;s answer was too long</source>
        <translation>Antwort des Servers zu lang</translation>
    </message>
    <message>
        <source>no server address is given</source>
        <translation>keine Serveradresse angegeben</translation>
    </message>
    <message>
        <source>the user ID holds a bad character</source>
        <translation>ungültiges Zeichen in Benutzer-ID</translation>
    </message>
    <message>
        <source>the password holds a bad character</source>
        <translation>ungültiges Zeichen im Passwort</translation>
    </message>
    <message>
        <source>the token holds a bad character</source>
        <translation>ungültiges Zeichen im Token</translation>
    </message>
    <message>
        <source>the server offers no sign-in by token</source>
        <translation>keine Token-Anmeldung am Server</translation>
    </message>
    <message>
        <source>the token needs an encrypted line</source>
        <translation>Token nur mit Verschlüsselung</translation>
    </message>
    <message>
        <source>the server broke off the sign-in</source>
        <translation>Server brach die Anmeldung ab</translation>
    </message>
    <message>
        <source>the server could not be reached</source>
        <translation>Server nicht erreichbar</translation>
    </message>
    <message>
        <source>the server&apos;s name was not found</source>
        <translation>Servername nicht gefunden</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>the server asks for fewer logins</source>
        <translation>Server verlangt Anmeldepause</translation>
    </message>
    <message>
        <source>the server refused the request</source>
        <translation>Server lehnte die Anfrage ab</translation>
    </message>
    <message>
        <source>the server refused the login</source>
        <translation>Server lehnte Anmeldung ab</translation>
    </message>
    <message>
        <source>the server sent an unexpected answer</source>
        <translation>unerwartete Antwort vom Server</translation>
    </message>
</context>
<context>
    <name>HelpViewer</name>
    <message>
        <source>Help is not available.</source>
        <translation>Die Hilfe ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
</context>
<context>
    <name>Keyring</name>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
    </message>
    <message>
        <source>no desktop session bus</source>
        <translation>kein Sitzungsbus des Desktops</translation>
    </message>
    <message>
        <source>the desktop keyring is locked</source>
        <translation>der Schlüsselbund des Desktops ist gesperrt</translation>
    </message>
    <message>
        <source>the key in the desktop keyring is damaged</source>
        <translation>der Schlüssel im Schlüsselbund des Desktops ist beschädigt</translation>
    </message>
    <message>
        <source>the desktop keyring has no default collection</source>
        <translation>der Schlüsselbund des Desktops hat keine Standardsammlung</translation>
    </message>
    <message>
        <source>no data folder for the key file (HOME is not set)</source>
        <translation>kein Datenordner für die Schlüsseldatei (HOME ist nicht gesetzt)</translation>
    </message>
    <message>
        <source>the key file %1 cannot be read: %2</source>
        <translation>die Schlüsseldatei %1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>the key file %1 is damaged</source>
        <translation>die Schlüsseldatei %1 ist beschädigt</translation>
    </message>
    <message>
        <source>the key file %1 could not be created: %2</source>
        <translation>die Schlüsseldatei %1 konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>no key for it was found</source>
        <translation>es wurde kein Schlüssel dafür gefunden</translation>
    </message>
    <message>
        <source>the desktop keyring stayed locked (%1)</source>
        <translation>der Schlüsselbund des Desktops blieb gesperrt (%1)</translation>
    </message>
    <message>
        <source>the desktop keyring is locked, and it was not unlocked</source>
        <translation>der Schlüsselbund des Desktops ist gesperrt und wurde nicht entsperrt</translation>
    </message>
    <message>
        <source>the key file %1 is a symbolic link, which Postlark does not follow; remove it</source>
        <translation>die Schlüsseldatei %1 ist ein symbolischer Link, dem Postlark nicht folgt; entfernen Sie ihn</translation>
    </message>
    <message>
        <source>the key file %1 is not a plain file</source>
        <translation>die Schlüsseldatei %1 ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the key file %1 belongs to another user; remove it</source>
        <translation>die Schlüsseldatei %1 gehört einem anderen Benutzer; entfernen Sie sie</translation>
    </message>
    <message>
        <source>other users may change the key file %1; remove it</source>
        <translation>andere Benutzer dürfen die Schlüsseldatei %1 ändern; entfernen Sie sie</translation>
    </message>
    <message>
        <source>Other users could read Postlark&apos;s key file %1; it is now yours alone. Anyone who read it and your settings file could read your saved password: consider changing that password.</source>
        <translation>Andere Benutzer konnten Postlarks Schlüsseldatei %1 lesen; jetzt gehört sie nur Ihnen. Wer sie und Ihre Einstellungsdatei gelesen hat, könnte Ihr gespeichertes Passwort lesen: ändern Sie dieses Passwort am besten.</translation>
    </message>
    <message>
        <source>the desktop keyring cannot be reached (%1)</source>
        <translation>der Schlüsselbund des Desktops ist nicht erreichbar (%1)</translation>
    </message>
    <message>
        <source>the keyring library (libsecret) is not installed</source>
        <translation>die Schlüsselbund-Bibliothek (libsecret) ist nicht installiert</translation>
    </message>
</context>
<context>
    <name>LoopbackRedirect</name>
    <message>
        <source>This request is too large.</source>
        <translation>Diese Anfrage ist zu groß.</translation>
    </message>
    <message>
        <source>This is not a request Postlark understands.</source>
        <translation>Diese Anfrage versteht Postlark nicht.</translation>
    </message>
    <message>
        <source>There is nothing here.</source>
        <translation>Hier gibt es nichts.</translation>
    </message>
</context>
<context>
    <name>MailboxList</name>
    <message>
        <source>Postlark cannot use the mailbox %1 of its settings (%2). It is not watched, and its lines stay in the settings file as they are.</source>
        <translation>Postlark kann das Postfach %1 seiner Einstellungen nicht verwenden (%2). Es wird nicht überwacht, und seine Zeilen bleiben unverändert in der Einstellungsdatei.</translation>
    </message>
    <message>
        <source>%1 is not a text value</source>
        <translation>%1 ist kein Textwert</translation>
    </message>
    <message>
        <source>it has no server address</source>
        <translation>es hat keine Serveradresse</translation>
    </message>
    <message>
        <source>it has no user id</source>
        <translation>es hat keine Benutzerkennung</translation>
    </message>
    <message>
        <source>%1 is neither True nor False</source>
        <translation>%1 ist weder True noch False</translation>
    </message>
    <message>
        <source>it has no saved password</source>
        <translation>es hat kein gespeichertes Passwort</translation>
    </message>
    <message>
        <source>its password is in no known form</source>
        <translation>sein Passwort liegt in keiner bekannten Form vor</translation>
    </message>
    <message>
        <source>The settings name more than %1 mailboxes; Postlark watches the first %1, and the others stay in the settings file as they are.</source>
        <translation>Die Einstellungen nennen mehr als %1 Postfächer; Postlark überwacht die ersten %1, die übrigen bleiben unverändert in der Einstellungsdatei.</translation>
    </message>
    <message>
        <source>the stored value is in no known form</source>
        <translation>der gespeicherte Wert hat keine bekannte Form</translation>
    </message>
    <message>
        <source>Please enter the server address.</source>
        <translation>Bitte geben Sie die Serveradresse ein.</translation>
    </message>
    <message>
        <source>Please enter the user id.</source>
        <translation>Bitte geben Sie die Benutzerkennung ein.</translation>
    </message>
    <message>
        <source>%1 is the login window&apos;s mailbox already.</source>
        <translation>%1 ist bereits das Postfach des Anmeldefensters.</translation>
    </message>
    <message>
        <source>%1 is in the list of mailboxes already.</source>
        <translation>%1 steht bereits in der Liste der Postfächer.</translation>
    </message>
    <message>
        <source>Postlark watches at most %1 mailboxes.</source>
        <translation>Postlark überwacht höchstens %1 Postfächer.</translation>
    </message>
</context>
<context>
    <name>MailboxSignIn</name>
    <message>
        <source>%1: %2 To sign in again, choose &quot;Change...&quot; for this mailbox on the Mailboxes page of the settings.</source>
        <translation>%1: %2 Um sich erneut anzumelden, wählen Sie &quot;Ändern...&quot; für dieses Postfach auf der Seite Postfächer der Einstellungen.</translation>
    </message>
</context>
<context>
    <name>MailboxWatch</name>
    <message>
        <source>the sign-in has ended: please sign in again</source>
        <translation>Anmeldung beendet; neu anmelden</translation>
    </message>
    <message>
        <source>The server %1 gives its mails new ids at every check, so Postlark tells new mail there by the count of mails from now on.</source>
        <translation>Der Server %1 gibt seinen Mails bei jeder Prüfung neue IDs, daher erkennt Postlark neue Mails dort von nun an an der Zahl der Mails.</translation>
    </message>
    <message>
        <source>The list of mails already announced could not be saved (%1): after a restart mails waiting now are announced again.</source>
        <translation>Die Liste der schon gemeldeten Mails konnte nicht gespeichert werden (%1): nach einem Neustart werden die jetzt wartenden Mails erneut gemeldet.</translation>
    </message>
    <message>
        <source>the server&apos;s mail ids made no sense</source>
        <translation>unverständliche Mail-IDs</translation>
    </message>
    <message>
        <source>(this mail could not be read)</source>
        <translation>(diese Mail ließ sich nicht lesen)</translation>
    </message>
</context>
<context>
    <name>MailboxWindow</name>
    <message>
        <source>Add a mailbox</source>
        <translation>Postfach hinzufügen</translation>
    </message>
    <message>
        <source>Change the mailbox</source>
        <translation>Postfach ändern</translation>
    </message>
    <message>
        <source>POP server address</source>
        <translation>POP-Serveradresse</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>Benutzer-ID</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Name (optional)</source>
        <translation>Name (freiwillig)</translation>
    </message>
    <message>
        <source>Shown in the pop-ups and the summary instead of the user and the server</source>
        <translation>Wird in den Meldungen und in der Übersicht statt Benutzer und Server gezeigt</translation>
    </message>
    <message>
        <source>Connecting to mail server...</source>
        <translation>Verbindung zum Mailserver...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>unchanged</source>
        <translation>unverändert</translation>
    </message>
    <message>
        <source>The saved password of this mailbox could not be read (%1); please type it.</source>
        <translation>Das gespeicherte Passwort dieses Postfachs konnte nicht gelesen werden (%1); bitte geben Sie es ein.</translation>
    </message>
    <message>
        <source>The mailbox could not be saved : </source>
        <translation>Das Postfach konnte nicht gespeichert werden : </translation>
    </message>
</context>
<context>
    <name>MailboxesHint</name>
    <message>
        <source>%1: not checked yet</source>
        <translation>%1: noch nicht geprüft</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n waiting</source>
        <translation>
            <numerusform>%1: %n wartet</numerusform>
            <numerusform>%1: %n warten</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weiteres</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>; %n failed</source>
        <translation>
            <numerusform>; %n fehlgeschlagen</numerusform>
            <numerusform>; %n fehlgeschlagen</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: no network, no mail check</source>
        <translation>%1: kein Netz, keine Mailprüfung</translation>
    </message>
    <message>
        <source>; no network</source>
        <translation>; kein Netz</translation>
    </message>
</context>
<context>
    <name>MailboxesPage</name>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>On</source>
        <translation>An</translation>
    </message>
    <message>
        <source>&amp;Add...</source>
        <translation>&amp;Neu...</translation>
    </message>
    <message>
        <source>C&amp;hange...</source>
        <translation>Ä&amp;ndern...</translation>
    </message>
    <message>
        <source>Switch o&amp;ff</source>
        <translation>A&amp;bschalten</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Anbieter</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>(not logged in yet)</source>
        <translation>(noch nicht angemeldet)</translation>
    </message>
    <message>
        <source>%1: the login window&apos;s mailbox, changed there</source>
        <translation>%1: das Postfach des Anmeldefensters, dort zu ändern</translation>
    </message>
    <message>
        <source>Switch o&amp;n</source>
        <translation>Ei&amp;nschalten</translation>
    </message>
    <message>
        <source>The list of mailboxes could not be saved : </source>
        <translation>Die Liste der Postfächer konnte nicht gespeichert werden : </translation>
    </message>
    <message>
        <source>Remove the mailbox %1 and its saved password?</source>
        <translation>Das Postfach %1 und sein gespeichertes Passwort entfernen?</translation>
    </message>
    <message>
        <source>Remove the mailbox %1 and its sign-in with the provider?</source>
        <translation>Das Postfach %1 und seine Anmeldung beim Anbieter entfernen?</translation>
    </message>
</context>
<context>
    <name>MailboxesPresenter</name>
    <message>
        <source>Choose &quot;Change...&quot; for this mailbox on the Mailboxes page of the settings to see the server&apos;s certificate.</source>
        <translation>Wählen Sie &quot;Ändern...&quot; für dieses Postfach auf der Seite Postfächer der Einstellungen, um das Zertifikat des Servers zu sehen.</translation>
    </message>
</context>
<context>
    <name>NewMailNotice</name>
    <message>
        <source>(no sender)</source>
        <translation>(kein Absender)</translation>
    </message>
    <message>
        <source>(no subject)</source>
        <translation>(kein Betreff)</translation>
    </message>
    <message>
        <source>New mail from %1</source>
        <translation>Neue Mail von %1</translation>
    </message>
    <message numerus="yes">
        <source>%n new mails</source>
        <translation>
            <numerusform>%n neue Mail</numerusform>
            <numerusform>%n neue Mails</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Show summary</source>
        <translation>Übersicht zeigen</translation>
    </message>
    <message>
        <source>Open mail program</source>
        <translation>Mailprogramm öffnen</translation>
    </message>
</context>
<context>
    <name>OAuthLogin</name>
    <message>
        <source>Postlark does not know how to sign in at %1. Please enter the provider&apos;s sign-in page and token address on the Sign-in page of the settings window.</source>
        <translation>Postlark weiß nicht, wie es sich bei %1 anmelden soll. Bitte geben Sie die Anmeldeseite und die Token-Adresse des Anbieters auf der Seite „Anbieter“ des Einstellungsfensters ein.</translation>
    </message>
    <message>
        <source>Please enter the client id of your registration with the provider on the Sign-in page of the settings window.</source>
        <translation>Bitte geben Sie die Client-ID Ihrer Registrierung beim Anbieter auf der Seite „Anbieter“ des Einstellungsfensters ein.</translation>
    </message>
    <message>
        <source>%1 gives a client secret with the client id. Please enter it on the Sign-in page of the settings window.</source>
        <translation>%1 vergibt zur Client-ID ein Client-Geheimnis. Bitte geben Sie es auf der Seite „Anbieter“ des Einstellungsfensters ein.</translation>
    </message>
    <message>
        <source>The sign-in was given up.</source>
        <translation>Die Anmeldung wurde aufgegeben.</translation>
    </message>
    <message>
        <source>Postlark has forgotten the sign-in with the provider.</source>
        <translation>Postlark hat die Anmeldung beim Anbieter vergessen.</translation>
    </message>
    <message>
        <source>Postlark could not forget the saved sign-in (%1).</source>
        <translation>Postlark konnte die gespeicherte Anmeldung nicht vergessen (%1).</translation>
    </message>
    <message>
        <source>The provider offers no way to end it from here: you can end it on the provider&apos;s account page.</source>
        <translation>Der Anbieter bietet keinen Weg, sie von hier zu beenden: Sie können sie auf der Kontoseite des Anbieters beenden.</translation>
    </message>
    <message>
        <source>The provider did not take the sign-in back in time. You can end it on the provider&apos;s account page.</source>
        <translation>Der Anbieter hat die Anmeldung nicht rechtzeitig zurückgenommen. Sie können sie auf der Kontoseite des Anbieters beenden.</translation>
    </message>
    <message>
        <source>The provider has ended it too.</source>
        <translation>Der Anbieter hat sie ebenfalls beendet.</translation>
    </message>
    <message>
        <source>the sign-in was given up</source>
        <translation>Anmeldung abgebrochen</translation>
    </message>
    <message>
        <source>the sign-in was cancelled</source>
        <translation>Anmeldung abgebrochen</translation>
    </message>
</context>
<context>
    <name>OAuthRevocation</name>
    <message>
        <source>The sign-out address %1 is not secure (https), so it is not used.</source>
        <translation>Die Abmeldeadresse %1 ist nicht sicher (https) und wird darum nicht verwendet.</translation>
    </message>
    <message>
        <source>The provider did not take the sign-in back (%1). You can end it on the provider&apos;s account page.</source>
        <translation>Der Anbieter hat die Anmeldung nicht zurückgenommen (%1). Sie können sie auf der Kontoseite des Anbieters beenden.</translation>
    </message>
</context>
<context>
    <name>OAuthSession</name>
    <message>
        <source>Please sign in with the provider.</source>
        <translation>Bitte melden Sie sich beim Anbieter an.</translation>
    </message>
    <message>
        <source>The saved sign-in cannot be read (%1). Please sign in with the provider again.</source>
        <translation>Die gespeicherte Anmeldung kann nicht gelesen werden (%1). Bitte melden Sie sich neu beim Anbieter an.</translation>
    </message>
    <message>
        <source>please sign in with the provider</source>
        <translation>bitte beim Anbieter anmelden</translation>
    </message>
    <message>
        <source>the saved sign-in cannot be read</source>
        <translation>Anmeldung nicht lesbar</translation>
    </message>
    <message>
        <source>The sign-in could not be saved (%1). Postlark keeps it while it runs and tries to save it again at the next check; until then the next start asks you to sign in again.</source>
        <translation>Die Anmeldung konnte nicht gespeichert werden (%1). Postlark behält sie, solange es läuft, und versucht bei der nächsten Prüfung erneut, sie zu speichern; bis dahin verlangt der nächste Start eine neue Anmeldung.</translation>
    </message>
    <message>
        <source>The provider gave Postlark no lasting sign-in, so it holds for this run only: the next start asks you to sign in again.</source>
        <translation>Der Anbieter hat Postlark keine dauerhafte Anmeldung gegeben; sie gilt darum nur bis zum Ende dieses Laufs: Der nächste Start verlangt eine neue Anmeldung.</translation>
    </message>
</context>
<context>
    <name>OAuthSignIn</name>
    <message>
        <source>The sign-in was not completed in the browser.</source>
        <translation>Die Anmeldung wurde im Browser nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>The sign-in could not wait for the browser&apos;s answer on 127.0.0.1.</source>
        <translation>Die Anmeldung konnte nicht auf 127.0.0.1 auf die Antwort des Browsers warten.</translation>
    </message>
    <message>
        <source>Postlark has the answer of your sign-in. You may close this page.</source>
        <translation>Postlark hat die Antwort Ihrer Anmeldung. Sie können diese Seite schließen.</translation>
    </message>
    <message>
        <source>The browser could not be opened for the sign-in.</source>
        <translation>Der Browser konnte für die Anmeldung nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The browser came back with the answer to another sign-in, so it was not accepted.</source>
        <translation>Der Browser kam mit der Antwort einer anderen Anmeldung zurück, darum wurde sie nicht angenommen.</translation>
    </message>
    <message>
        <source>The provider did not grant access (%1).</source>
        <translation>Der Anbieter hat den Zugang nicht gewährt (%1).</translation>
    </message>
    <message>
        <source>The provider no longer accepts the saved sign-in (%1). Please sign in again.</source>
        <translation>Der Anbieter nimmt die gespeicherte Anmeldung nicht mehr an (%1). Bitte melden Sie sich neu an.</translation>
    </message>
    <message>
        <source>The provider refused the sign-in (%1).</source>
        <translation>Der Anbieter hat die Anmeldung abgewiesen (%1).</translation>
    </message>
    <message>
        <source>no answer in time</source>
        <translation>keine rechtzeitige Antwort</translation>
    </message>
    <message>
        <source>The provider&apos;s token service could not be reached (%1).</source>
        <translation>Der Token-Dienst des Anbieters war nicht erreichbar (%1).</translation>
    </message>
    <message>
        <source>The provider&apos;s token service sent an answer without the tokens.</source>
        <translation>Der Token-Dienst des Anbieters hat eine Antwort ohne die Tokens geschickt.</translation>
    </message>
    <message>
        <source>The sign-in address %1 is not secure (https), so it is not used.</source>
        <translation>Die Anmeldeadresse %1 ist nicht sicher (https), darum wird sie nicht benutzt.</translation>
    </message>
    <message>
        <source>an answer for another sign-in came back</source>
        <translation>fremde Anmeldeantwort erhalten</translation>
    </message>
    <message>
        <source>the sign-in was not completed</source>
        <translation>Anmeldung nicht abgeschlossen</translation>
    </message>
    <message>
        <source>the sign-in could not wait for the browser</source>
        <translation>Warten auf Browser unmöglich</translation>
    </message>
    <message>
        <source>the browser could not be opened</source>
        <translation>Browser ließ sich nicht öffnen</translation>
    </message>
    <message>
        <source>You may close this page and go back to Postlark.</source>
        <translation>Sie können diese Seite schließen und zu Postlark zurückkehren.</translation>
    </message>
    <message>
        <source>Postlark is not waiting for a sign-in any more.</source>
        <translation>Postlark wartet auf keine Anmeldung mehr.</translation>
    </message>
    <message>
        <source>This page is where Postlark takes the answer of a sign-in, and there is none here.</source>
        <translation>Auf dieser Seite nimmt Postlark die Antwort einer Anmeldung entgegen, doch hier ist keine.</translation>
    </message>
    <message>
        <source>This answer is for another sign-in, so Postlark did not take it. If you are signing in, please finish it in the page Postlark opened.</source>
        <translation>Diese Antwort gehört zu einer anderen Anmeldung, darum hat Postlark sie nicht angenommen. Wenn Sie sich gerade anmelden, beenden Sie das bitte auf der Seite, die Postlark geöffnet hat.</translation>
    </message>
    <message>
        <source>the provider did not grant access</source>
        <translation>Anbieter verweigert den Zugriff</translation>
    </message>
    <message>
        <source>The provider did not grant Postlark access (%1).</source>
        <translation>Der Anbieter hat Postlark den Zugriff nicht gewährt (%1).</translation>
    </message>
    <message>
        <source>the sign-in service did not answer</source>
        <translation>Anmeldedienst antwortet nicht</translation>
    </message>
    <message>
        <source>the sign-in service cannot be reached</source>
        <translation>Anmeldedienst nicht erreichbar</translation>
    </message>
    <message>
        <source>the sign-in service sent no token</source>
        <translation>Anmeldedienst schickte kein Token</translation>
    </message>
    <message>
        <source>the provider refused the sign-in</source>
        <translation>Anbieter lehnt Anmeldung ab</translation>
    </message>
    <message>
        <source>The provider&apos;s token service is not working just now (%1). Postlark tries again at the next check.</source>
        <translation>Der Token-Dienst des Anbieters arbeitet gerade nicht (%1). Postlark versucht es bei der nächsten Prüfung erneut.</translation>
    </message>
    <message>
        <source>the sign-in service is busy for now</source>
        <translation>Anmeldedienst gerade überlastet</translation>
    </message>
    <message>
        <source>the sign-in service failed (%1)</source>
        <translation>Anmeldung gestört (%1)</translation>
    </message>
    <message>
        <source>The provider does not accept the client id or the client secret (%1). Please check them on the Sign-in page of the settings window.</source>
        <translation>Der Anbieter nimmt die Client-ID oder das Client-Geheimnis nicht an (%1). Bitte prüfen Sie beide auf der Seite „Anbieter“ des Einstellungsfensters.</translation>
    </message>
    <message>
        <source>the client id or secret is not accepted</source>
        <translation>Client-ID oder Geheimnis abgelehnt</translation>
    </message>
    <message>
        <source>The provider does not let this client id sign in this way (%1). Please check your registration with the provider.</source>
        <translation>Der Anbieter lässt diese Client-ID nicht auf diese Weise anmelden (%1). Bitte prüfen Sie Ihre Registrierung beim Anbieter.</translation>
    </message>
    <message>
        <source>the client id may not sign in this way</source>
        <translation>Client-ID hier nicht zugelassen</translation>
    </message>
    <message>
        <source>The provider refused the request (%1). Please check the sign-in settings.</source>
        <translation>Der Anbieter hat die Anfrage abgelehnt (%1). Bitte prüfen Sie die Anmeldeeinstellungen.</translation>
    </message>
    <message>
        <source>the provider refused: %1</source>
        <translation>abgelehnt: %1</translation>
    </message>
    <message>
        <source>the sign-in address is not secure</source>
        <translation>Anmeldeadresse ist nicht sicher</translation>
    </message>
    <message>
        <source>the sign-in has ended: please sign in again</source>
        <translation>Anmeldung beendet; neu anmelden</translation>
    </message>
</context>
<context>
    <name>OAuthTokenStore</name>
    <message>
        <source>the stored sign-in is in no known form</source>
        <translation>die gespeicherte Anmeldung hat keine bekannte Form</translation>
    </message>
</context>
<context>
    <name>PasswordForm</name>
    <message>
        <source>the stored value is shorter than it announces</source>
        <translation>der gespeicherte Wert ist kürzer, als er angibt</translation>
    </message>
    <message>
        <source>the stored value is in no known form</source>
        <translation>der gespeicherte Wert hat keine bekannte Form</translation>
    </message>
    <message>
        <source>the stored value is damaged</source>
        <translation>der gespeicherte Wert ist beschädigt</translation>
    </message>
</context>
<context>
    <name>PopMenu</name>
    <message>
        <source>&amp;Check Now</source>
        <translation>&amp;Jetzt prüfen</translation>
    </message>
    <message>
        <source>&amp;Mail Summary</source>
        <translation>&amp;Mailübersicht</translation>
    </message>
    <message>
        <source>&amp;Run Messenger</source>
        <translation>Mailprogramm &amp;starten</translation>
    </message>
    <message>
        <source>&amp;Enabled</source>
        <translation>&amp;Aktiviert</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Exit</source>
        <translation>&amp;Beenden</translation>
    </message>
</context>
<context>
    <name>PopUpText</name>
    <message>
        <source>A new mail has arrived...</source>
        <translation>Eine neue Mail ist angekommen...</translation>
    </message>
    <message>
        <source>To: %1</source>
        <translation>An: %1</translation>
    </message>
</context>
<context>
    <name>PrivateFolders</name>
    <message>
        <source>the folder %1 could not be created</source>
        <translation>der Ordner %1 konnte nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>QtDialogs</name>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
</context>
<context>
    <name>QtLauncher</name>
    <message>
        <source>no program %1 was found in the folders of PATH</source>
        <translation>in den Ordnern von PATH wurde kein Programm %1 gefunden</translation>
    </message>
    <message>
        <source>there is no file %1</source>
        <translation>es gibt keine Datei %1</translation>
    </message>
    <message>
        <source>%1 is a folder, not a program</source>
        <translation>%1 ist ein Ordner, kein Programm</translation>
    </message>
    <message>
        <source>%1 is not marked as a program that may be run</source>
        <translation>%1 ist nicht als ausführbares Programm markiert</translation>
    </message>
    <message>
        <source>only the first %1 characters of its command line are used, and they leave a quote open</source>
        <translation>nur die ersten %1 Zeichen seiner Befehlszeile werden benutzt, und sie lassen ein Anführungszeichen offen</translation>
    </message>
    <message>
        <source>a quote in its command line is not closed, or the line ends in a lone backslash</source>
        <translation>ein Anführungszeichen in seiner Befehlszeile ist nicht geschlossen, oder die Zeile endet mit einem einzelnen Backslash</translation>
    </message>
    <message>
        <source>its command line names no program</source>
        <translation>seine Befehlszeile nennt kein Programm</translation>
    </message>
    <message>
        <source> (a path with blanks needs quotes: %1)</source>
        <translation> (ein Pfad mit Leerzeichen braucht Anführungszeichen: %1)</translation>
    </message>
</context>
<context>
    <name>SecurityTexts</name>
    <message>
        <source>(no name)</source>
        <translation>(kein Name)</translation>
    </message>
    <message>
        <source>Made out for: %1
Issued by: %2
Valid from %3 until %4
SHA-256 fingerprint:
%5</source>
        <translation>Ausgestellt für: %1
Aussteller: %2
Gültig von %3 bis %4
SHA-256-Fingerabdruck:
%5</translation>
    </message>
    <message>
        <source>its key is too weak to be safe (%1)</source>
        <translation>sein Schlüssel ist zu schwach, um sicher zu sein (%1)</translation>
    </message>
    <message>
        <source>it is signed by itself, not by an authority this system trusts</source>
        <translation>es ist von sich selbst unterschrieben, nicht von einer Stelle, der dieses System vertraut</translation>
    </message>
    <message>
        <source>it comes from an authority this system does not know</source>
        <translation>es stammt von einer Stelle, die dieses System nicht kennt</translation>
    </message>
    <message>
        <source>it expired on %1</source>
        <translation>es ist am %1 abgelaufen</translation>
    </message>
    <message>
        <source>it is valid only from %1</source>
        <translation>es gilt erst ab %1</translation>
    </message>
    <message>
        <source>it is made out for other names than %1</source>
        <translation>es ist für andere Namen als %1 ausgestellt</translation>
    </message>
    <message>
        <source>its issuer has revoked it</source>
        <translation>sein Aussteller hat es widerrufen</translation>
    </message>
    <message>
        <source>its signature does not check out</source>
        <translation>seine Unterschrift ist nicht gültig</translation>
    </message>
    <message>
        <source>it fails a check of this system&apos;s</source>
        <translation>es besteht eine Prüfung dieses Systems nicht</translation>
    </message>
    <message>
        <source>The server&apos;s certificate for %1 is not trusted: %2.

%3

Compare the fingerprint with the one your provider publishes. Trust this certificate for %1? Postlark then accepts this certificate, and no other, from this server.</source>
        <translation>Dem Zertifikat des Servers %1 wird nicht vertraut: %2.

%3

Vergleichen Sie den Fingerabdruck mit dem, den Ihr Anbieter veröffentlicht. Diesem Zertifikat für %1 vertrauen? Postlark nimmt dann dieses Zertifikat und kein anderes von diesem Server an.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate for %1 is not the one you chose to trust: someone may be listening in, or the provider has a new certificate. Postlark did not log in.

Trusted until now, SHA-256 fingerprint:
%2

Shown now:
%3

Trust the new certificate instead? Answer Yes only when your provider confirms its fingerprint.</source>
        <translation>Das Zertifikat des Servers %1 ist nicht das, dem Sie vertrauen: Jemand hört vielleicht mit, oder der Anbieter hat ein neues Zertifikat. Postlark hat sich nicht angemeldet.

Bisher vertraut, SHA-256-Fingerabdruck:
%2

Jetzt gezeigt:
%3

Stattdessen dem neuen Zertifikat vertrauen? Antworten Sie nur dann mit Ja, wenn Ihr Anbieter seinen Fingerabdruck bestätigt.</translation>
    </message>
    <message>
        <source>The server&apos;s certificate for %1 has a key too weak to be safe (%2): it cannot be trusted, and Postlark did not log in. Ask your provider for a certificate with a stronger key.

%3</source>
        <translation>Das Zertifikat des Servers %1 hat einen zu schwachen Schlüssel (%2): Ihm kann nicht vertraut werden, und Postlark hat sich nicht angemeldet. Bitten Sie Ihren Anbieter um ein Zertifikat mit einem stärkeren Schlüssel.

%3</translation>
    </message>
    <message>
        <source>This server offers no encryption: your password would travel in the clear. Log in anyway?</source>
        <translation>Dieser Server bietet keine Verschlüsselung an: Ihr Passwort ginge unverschlüsselt über das Netz. Trotzdem anmelden?</translation>
    </message>
    <message>
        <source>The server %1 accepts logins only over an encrypted connection, and it offered Postlark no encryption; someone on the network may have removed it. Your password is not wrong, and it was not sent.</source>
        <translation>Der Server %1 nimmt Anmeldungen nur über eine verschlüsselte Verbindung an, und er hat Postlark keine Verschlüsselung angeboten; vielleicht hat jemand im Netz sie entfernt. Ihr Passwort ist nicht falsch, und es wurde nicht gesendet.</translation>
    </message>
    <message>
        <source>server refuses logins in the clear</source>
        <translation>Server lehnt unverschlüsselte Anmeldung ab</translation>
    </message>
    <message>
        <source>Postlark expected an encrypted connection to %1, but the server offers no encryption (STLS) this time. Someone on the network may be trying to read your password, so it was not sent.

If your provider really moved the mailbox to a server without encryption, use &quot;Forget trusted certificates&quot; on the settings page.</source>
        <translation>Postlark hat eine verschlüsselte Verbindung zu %1 erwartet, aber der Server bietet diesmal keine Verschlüsselung (STLS) an. Vielleicht versucht jemand im Netz, Ihr Passwort mitzulesen; es wurde daher nicht gesendet.

Wenn Ihr Anbieter das Postfach wirklich auf einen Server ohne Verschlüsselung verlegt hat, wählen Sie &quot;Vertraute Zertifikate vergessen&quot; auf der Seite &quot;Einstellungen&quot;.</translation>
    </message>
    <message>
        <source>The server %1 refused to start encryption (STLS), so your password was not sent.</source>
        <translation>Der Server %1 hat die Verschlüsselung (STLS) abgelehnt; Ihr Passwort wurde daher nicht gesendet.</translation>
    </message>
    <message>
        <source>Postlark did not log in to %1: the connection is not encrypted.</source>
        <translation>Postlark hat sich nicht bei %1 angemeldet: Die Verbindung ist nicht verschlüsselt.</translation>
    </message>
    <message>
        <source>the server&apos;s answer was not TLS (the line may have been tampered with)</source>
        <translation>die Antwort des Servers war kein TLS (vielleicht wurde die Verbindung manipuliert)</translation>
    </message>
    <message>
        <source>the server offers only TLS 1.0 or 1.1, which are no longer safe</source>
        <translation>der Server bietet nur TLS 1.0 oder 1.1 an, die nicht mehr sicher sind</translation>
    </message>
    <message>
        <source>the server ended the connection during the handshake</source>
        <translation>der Server hat die Verbindung während des Aufbaus beendet</translation>
    </message>
    <message>
        <source>the handshake did not finish in time</source>
        <translation>der Verbindungsaufbau wurde nicht rechtzeitig fertig</translation>
    </message>
    <message>
        <source>the handshake failed</source>
        <translation>der Verbindungsaufbau ist gescheitert</translation>
    </message>
    <message>
        <source>The encrypted connection to %1 could not be set up: %2. Your password was not sent.</source>
        <translation>Die verschlüsselte Verbindung zu %1 kam nicht zustande: %2. Ihr Passwort wurde nicht gesendet.</translation>
    </message>
    <message>
        <source>encryption expected, none offered</source>
        <translation>Verschlüsselung erwartet, keine angeboten</translation>
    </message>
    <message>
        <source>server refused encryption (STLS)</source>
        <translation>Server lehnt Verschlüsselung (STLS) ab</translation>
    </message>
    <message>
        <source>no login in the clear</source>
        <translation>keine unverschlüsselte Anmeldung</translation>
    </message>
    <message>
        <source>server certificate not trusted</source>
        <translation>Serverzertifikat nicht vertraut</translation>
    </message>
    <message>
        <source>server certificate changed</source>
        <translation>Serverzertifikat geändert</translation>
    </message>
    <message>
        <source>server certificate key too weak</source>
        <translation>Schlüssel des Serverzertifikats zu schwach</translation>
    </message>
    <message>
        <source>encryption failed: answer not TLS</source>
        <translation>Verschlüsselung gescheitert: kein TLS</translation>
    </message>
    <message>
        <source>server offers only old TLS 1.0/1.1</source>
        <translation>Server bietet nur altes TLS 1.0/1.1</translation>
    </message>
    <message>
        <source>encryption failed: server hung up</source>
        <translation>Verschlüsselung gescheitert: Server legte auf</translation>
    </message>
    <message>
        <source>encryption failed: no answer in time</source>
        <translation>Verschlüsselung gescheitert: keine Antwort</translation>
    </message>
    <message>
        <source>encryption failed</source>
        <translation>Verschlüsselung gescheitert</translation>
    </message>
</context>
<context>
    <name>ServerLookup</name>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>%1, %2 and %3</source>
        <translation>%1, %2 und %3</translation>
    </message>
    <message>
        <source>(by the provider list)</source>
        <translation>(aus der Anbieterliste)</translation>
    </message>
    <message>
        <source>(by DNS)</source>
        <translation>(über DNS)</translation>
    </message>
    <message>
        <source>(by autoconfiguration)</source>
        <translation>(über die Autokonfiguration)</translation>
    </message>
    <message>
        <source>(by trying pop/mail names)</source>
        <translation>(durch Probieren der Namen pop/mail)</translation>
    </message>
    <message>
        <source>Found: %1 %2</source>
        <translation>Gefunden: %1 %2</translation>
    </message>
    <message>
        <source>%1 is no mail address; please type the server address</source>
        <translation>%1 ist keine Mailadresse; bitte geben Sie die Serveradresse ein</translation>
    </message>
    <message>
        <source>No POP3 server found for %1: its DNS says it offers none; please type the server address</source>
        <translation>Kein POP3-Server für %1 gefunden: laut DNS bietet die Domain keinen an; bitte geben Sie die Serveradresse ein</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>autoconfiguration</source>
        <translation>Autokonfiguration</translation>
    </message>
    <message>
        <source>pop/mail names</source>
        <translation>pop/mail-Namen</translation>
    </message>
    <message>
        <source>the provider list</source>
        <translation>die Anbieterliste</translation>
    </message>
    <message>
        <source>No POP3 server found for %1: %2 tried; please type the server address</source>
        <translation>Kein POP3-Server für %1 gefunden: %2 versucht; bitte geben Sie die Serveradresse ein</translation>
    </message>
    <message>
        <source>Refused, as its certificate does not check against the system&apos;s authorities: %1.</source>
        <translation>Abgelehnt, weil die Zertifizierungsstellen des Systems sein Zertifikat nicht bestätigen: %1.</translation>
    </message>
    <message>
        <source>Offered only without encryption: %1; type it as the server address to use it anyway.</source>
        <translation>Nur ohne Verschlüsselung angeboten: %1; geben Sie das als Serveradresse ein, um es trotzdem zu nutzen.</translation>
    </message>
    <message>
        <source>Looking up %1: %2...</source>
        <translation>Suche den Server von %1: %2...</translation>
    </message>
    <message>
        <source>provider list</source>
        <translation>Anbieterliste</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Postlark could not save its settings to %1: %2.</source>
        <translation>Postlark konnte seine Einstellungen nicht in %1 speichern: %2.</translation>
    </message>
    <message>
        <source>The settings name %1 server addresses; Postlark keeps the first %2.</source>
        <translation>Die Einstellungen nennen %1 Serveradressen; Postlark behält die ersten %2.</translation>
    </message>
    <message>
        <source>Postlark could not read your saved password (%1); please type it in the login window.</source>
        <translation>Postlark konnte Ihr gespeichertes Passwort nicht lesen (%1); bitte geben Sie es im Anmeldefenster ein.</translation>
    </message>
    <message>
        <source>These settings in %1 are not text values and were not loaded: %2.</source>
        <translation>Diese Einstellungen in %1 sind keine Textwerte und wurden nicht geladen: %2.</translation>
    </message>
    <message>
        <source>Postlark saved the other settings, but not the password: it could not be protected (%1).</source>
        <translation>Postlark hat die übrigen Einstellungen gespeichert, aber nicht das Passwort: Es konnte nicht geschützt werden (%1).</translation>
    </message>
    <message>
        <source>it is in no known form</source>
        <translation>es hat keine bekannte Form</translation>
    </message>
    <message>
        <source>Postlark could not read the client secret of your sign-in (%1); please enter it in the settings window again.</source>
        <translation>Postlark konnte das Client-Geheimnis Ihrer Anmeldung nicht lesen (%1); bitte geben Sie es im Einstellungsfenster neu ein.</translation>
    </message>
    <message>
        <source>the client secret could not be protected (%1)</source>
        <translation>das Client-Geheimnis konnte nicht geschützt werden (%1)</translation>
    </message>
    <message>
        <source>Postlark could not read your saved password: the desktop keyring that keeps its key cannot be reached (%1). The password stays saved as it is; please type it in the login window for this time.</source>
        <translation>Postlark konnte Ihr gespeichertes Passwort nicht lesen: Der Schlüsselbund des Desktops, der seinen Schlüssel verwahrt, ist nicht erreichbar (%1). Das Passwort bleibt gespeichert, wie es ist; bitte geben Sie es diesmal im Anmeldefenster ein.</translation>
    </message>
    <message>
        <source>The desktop keyring, which keeps the key of your saved password, cannot be reached (%1).

Save the password with Postlark&apos;s key file instead? The key file protects it less: programs you run can read it.

No keeps the saved password as it is.</source>
        <translation>Der Schlüsselbund des Desktops, der den Schlüssel Ihres gespeicherten Passworts verwahrt, ist nicht erreichbar (%1).

Das Passwort stattdessen mit Postlarks Schlüsseldatei speichern? Die Schlüsseldatei schützt es weniger: Programme, die Sie ausführen, können sie lesen.

Nein lässt das gespeicherte Passwort, wie es ist.</translation>
    </message>
</context>
<context>
    <name>SettingsStore</name>
    <message>
        <source>an unfinished section name</source>
        <translation>ein unvollständiger Abschnittsname</translation>
    </message>
    <message>
        <source>a section other than [%1]</source>
        <translation>ein anderer Abschnitt als [%1]</translation>
    </message>
    <message>
        <source>a value name in double quotes was expected</source>
        <translation>ein Wertname in doppelten Anführungszeichen wurde erwartet</translation>
    </message>
    <message>
        <source>&apos;=&apos; was expected after the value name</source>
        <translation>&apos;=&apos; wurde nach dem Wertnamen erwartet</translation>
    </message>
    <message>
        <source>a broken quoted value</source>
        <translation>ein beschädigter Wert in Anführungszeichen</translation>
    </message>
    <message>
        <source>text that is not UTF-8</source>
        <translation>Text, der kein UTF-8 ist</translation>
    </message>
    <message>
        <source>Postlark found no configuration folder for its settings (HOME is not set).</source>
        <translation>Postlark hat keinen Konfigurationsordner für seine Einstellungen gefunden (HOME ist nicht gesetzt).</translation>
    </message>
    <message>
        <source>Postlark could not create its settings file %1: %2.</source>
        <translation>Postlark konnte seine Einstellungsdatei %1 nicht anlegen: %2.</translation>
    </message>
    <message>
        <source>Postlark could not read its settings: %1 is a folder, not a file.</source>
        <translation>Postlark konnte seine Einstellungen nicht lesen: %1 ist ein Ordner, keine Datei.</translation>
    </message>
    <message>
        <source>Postlark could not read its settings file %1: %2.</source>
        <translation>Postlark konnte seine Einstellungsdatei %1 nicht lesen: %2.</translation>
    </message>
    <message>
        <source>the file is larger than %1 bytes</source>
        <translation>die Datei ist größer als %1 Bytes</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>The last line of the settings file %1 was incomplete and was left out; the file as it was is kept as %2.</source>
        <translation>Die letzte Zeile der Einstellungsdatei %1 war unvollständig und wurde weggelassen; die Datei, wie sie war, ist als %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>The last line of the settings file %1 was incomplete and was left out.</source>
        <translation>Die letzte Zeile der Einstellungsdatei %1 war unvollständig und wurde weggelassen.</translation>
    </message>
    <message>
        <source>Postlark could not read its settings file %1 (%2) and could not put it aside, so it leaves the file as it is and cannot save settings.</source>
        <translation>Postlark konnte seine Einstellungsdatei %1 (%2) nicht lesen und nicht beiseitelegen; es lässt die Datei, wie sie ist, und kann keine Einstellungen speichern.</translation>
    </message>
    <message>
        <source>Postlark could not read its settings file %1 (%2). The file was kept as %3, and Postlark starts with its default settings.</source>
        <translation>Postlark konnte seine Einstellungsdatei %1 (%2) nicht lesen. Die Datei wurde als %3 aufbewahrt, und Postlark startet mit seinen Standardeinstellungen.</translation>
    </message>
    <message>
        <source>the settings file %1 is not available</source>
        <translation>die Einstellungsdatei %1 ist nicht verfügbar</translation>
    </message>
    <message>
        <source>a value outside the section [%1]</source>
        <translation>ein Wert außerhalb des Abschnitts [%1]</translation>
    </message>
    <message>
        <source>Postlark did not read its settings: %1 is a symbolic link, and Postlark neither reads nor writes its settings through a link. Settings cannot be saved until it is removed.</source>
        <translation>Postlark hat seine Einstellungen nicht gelesen: %1 ist ein symbolischer Link, und Postlark liest und schreibt seine Einstellungen nie über einen Link. Einstellungen lassen sich erst speichern, wenn er entfernt ist.</translation>
    </message>
    <message>
        <source>Postlark did not read its settings: %1 is not a plain file.</source>
        <translation>Postlark hat seine Einstellungen nicht gelesen: %1 ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>Postlark did not read its settings: %1 belongs to another user. Settings cannot be saved until it is removed.</source>
        <translation>Postlark hat seine Einstellungen nicht gelesen: %1 gehört einem anderen Benutzer. Einstellungen lassen sich erst speichern, wenn sie entfernt ist.</translation>
    </message>
    <message>
        <source>Postlark did not read its settings: other users may change %1. Settings cannot be saved until it is removed or made yours alone (chmod 600).</source>
        <translation>Postlark hat seine Einstellungen nicht gelesen: andere Benutzer dürfen %1 ändern. Einstellungen lassen sich erst speichern, wenn sie entfernt ist oder nur Ihnen gehört (chmod 600).</translation>
    </message>
    <message>
        <source>Postlark skipped line %2 of its settings file %1, which it does not understand (%3). The line stays in the file as it is.</source>
        <translation>Postlark hat Zeile %2 seiner Einstellungsdatei %1 übergangen, die es nicht versteht (%3). Die Zeile bleibt, wie sie ist, in der Datei.</translation>
    </message>
    <message>
        <source>Postlark skipped lines %2 of its settings file %1, which it does not understand (line %3: %4). The lines stay in the file as they are.</source>
        <translation>Postlark hat die Zeilen %2 seiner Einstellungsdatei %1 übergangen, die es nicht versteht (Zeile %3: %4). Die Zeilen bleiben, wie sie sind, in der Datei.</translation>
    </message>
    <message>
        <source>The settings file %1 holds more lines that Postlark does not understand than it keeps; the last of them are left out of the next save, and the file as it was is kept as %2.</source>
        <translation>Die Einstellungsdatei %1 enthält mehr Zeilen, die Postlark nicht versteht, als es behält; die letzten davon fehlen beim nächsten Speichern, und die Datei, wie sie war, bleibt als %2 erhalten.</translation>
    </message>
    <message>
        <source>The settings file %1 holds more lines that Postlark does not understand than it keeps; the last of them are left out of the next save.</source>
        <translation>Die Einstellungsdatei %1 enthält mehr Zeilen, die Postlark nicht versteht, als es behält; die letzten davon fehlen beim nächsten Speichern.</translation>
    </message>
    <message>
        <source>the settings would take more than the %1 bytes that Postlark reads, so the file is left as it was</source>
        <translation>die Einstellungen bräuchten mehr als die %1 Bytes, die Postlark liest, daher bleibt die Datei, wie sie war</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>A sign-in with the provider is under way. Please try again when it has ended.</source>
        <translation>Eine Anmeldung beim Anbieter läuft gerade. Bitte versuchen Sie es erneut, wenn sie beendet ist.</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>Ein unerwarteter Fehler ist aufgetreten.</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>Check mails for every  </source>
        <translation>Mails prüfen alle  </translation>
    </message>
    <message>
        <source>mins</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>&amp;Beep when mail arrives</source>
        <translation>&amp;Piepton bei neuer Mail</translation>
    </message>
    <message>
        <source>&amp;Pop up when mail arrives</source>
        <translation>&amp;Fenster bei neuer Mail</translation>
    </message>
    <message>
        <source>&amp;Ask before popping more than one mail</source>
        <translation>&amp;Nachfragen vor mehr als einem Fenster</translation>
    </message>
    <message>
        <source>Save my password</source>
        <translation>Mein Passwort speichern</translation>
    </message>
    <message>
        <source>Start Postlark when I log in</source>
        <translation>Postlark beim Anmelden starten</translation>
    </message>
    <message>
        <source>Path of the mail software for run mail..</source>
        <translation>Pfad des Mailprogramms zum Starten..</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Leeren</translation>
    </message>
    <message>
        <source>Version 2.0</source>
        <translation>Version 2.0</translation>
    </message>
    <message>
        <source>Made by the Postlark developers, 2026</source>
        <translation>Von den Postlark-Entwicklern, 2026</translation>
    </message>
    <message>
        <source>Visit us at :</source>
        <translation>Im Netz :</translation>
    </message>
    <message>
        <source>Postlark cannot start when you log in: </source>
        <translation>Postlark kann nicht beim Anmelden starten: </translation>
    </message>
    <message>
        <source>Postlark cannot stop starting when you log in: </source>
        <translation>Postlark kann das Starten beim Anmelden nicht abstellen: </translation>
    </message>
    <message>
        <source>Sign-in</source>
        <translation>Anbieter</translation>
    </message>
    <message>
        <source>Show new mail as desktop notifications</source>
        <translation>Neue Mail als Desktop-Hinweis</translation>
    </message>
    <message>
        <source>Client id of your registration:</source>
        <translation>Client-ID Ihrer Registrierung:</translation>
    </message>
    <message>
        <source>Client secret (only if the provider gives one):</source>
        <translation>Client-Geheimnis (nur falls vergeben):</translation>
    </message>
    <message>
        <source>For a server Postlark does not know:</source>
        <translation>Für einen Server, den Postlark nicht kennt:</translation>
    </message>
    <message>
        <source>Sign-in page</source>
        <translation>Anmeldeseite</translation>
    </message>
    <message>
        <source>Token address</source>
        <translation>Token-Adresse</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Bereich (Scope)</translation>
    </message>
    <message>
        <source>Sign &amp;out</source>
        <translation>&amp;Abmelden</translation>
    </message>
    <message>
        <source>Forgets the sign-in with the provider here, and ends it at the provider where it offers a way.</source>
        <translation>Vergisst die Anmeldung beim Anbieter hier und beendet sie beim Anbieter, wo er einen Weg dafür bietet.</translation>
    </message>
    <message>
        <source>Sign-out address</source>
        <translation>Abmeldeadresse</translation>
    </message>
    <message>
        <source>https:// (if there is one)</source>
        <translation>https:// (falls vorhanden)</translation>
    </message>
    <message>
        <source>Forget trusted certificates</source>
        <translation>Vertraute Zertifikate vergessen</translation>
    </message>
    <message>
        <source>Also forgets which servers were reached with encryption and your answers about logins in the clear</source>
        <translation>Vergisst auch, welche Server verschlüsselt erreicht wurden, und Ihre Antworten zu unverschlüsselten Anmeldungen</translation>
    </message>
    <message>
        <source>Forget the certificates you chose to trust, which servers were reached with encryption, and your answers about logins in the clear?

Do this only when a mailbox really moved to another server. Postlark then asks again at the next login.</source>
        <translation>Die Zertifikate, denen Sie vertrauen, welche Server verschlüsselt erreicht wurden und Ihre Antworten zu unverschlüsselten Anmeldungen vergessen?

Tun Sie das nur, wenn ein Postfach wirklich auf einen anderen Server umgezogen ist. Postlark fragt dann bei der nächsten Anmeldung wieder.</translation>
    </message>
    <message>
        <source>The choice could not be saved : </source>
        <translation>Die Wahl konnte nicht gespeichert werden : </translation>
    </message>
    <message>
        <source>Postlark kept nothing about the servers&apos; certificates.</source>
        <translation>Postlark hatte nichts über die Zertifikate der Server gespeichert.</translation>
    </message>
    <message>
        <source>Postlark has forgotten the trusted certificates.</source>
        <translation>Postlark hat die vertrauten Zertifikate vergessen.</translation>
    </message>
    <message>
        <source>Mailboxes</source>
        <translation>Postfächer</translation>
    </message>
</context>
<context>
    <name>TStart</name>
    <message>
        <source>The certificate of %1, the server found for your mail address, does not check against the system&apos;s authorities, so Postlark did not log in. A server that was looked up is never offered for trust; type its address to be asked.</source>
        <translation>Das Zertifikat von %1, dem für Ihre Mailadresse gefundenen Server, wird von den Zertifizierungsstellen des Systems nicht bestätigt, darum hat sich Postlark nicht angemeldet. Bei einem gesuchten Server fragt Postlark nie, ob seinem eigenen Zertifikat vertraut werden soll; geben Sie seine Adresse selbst ein, um gefragt zu werden.</translation>
    </message>
    <message>
        <source>No user specified : </source>
        <translation>Kein Benutzer angegeben : </translation>
    </message>
    <message>
        <source>User unknown, or Access denied :</source>
        <translation>Benutzer unbekannt oder Zugriff verweigert :</translation>
    </message>
    <message>
        <source>Error connecting to the host : </source>
        <translation>Fehler beim Verbinden mit dem Server : </translation>
    </message>
    <message>
        <source>Authorisation failed for user : </source>
        <translation>Anmeldung fehlgeschlagen für Benutzer : </translation>
    </message>
    <message>
        <source>Cannot convert host address : </source>
        <translation>Serveradresse nicht gefunden : </translation>
    </message>
    <message>
        <source>Written by the Postlark team</source>
        <translation>Geschrieben vom Postlark-Team</translation>
    </message>
    <message>
        <source>Postlark developers, 2026</source>
        <translation>Postlark-Entwickler, 2026</translation>
    </message>
    <message>
        <source>User ID</source>
        <translation>Benutzer-ID</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>POP server address</source>
        <translation>POP-Serveradresse</translation>
    </message>
    <message>
        <source>Connecting to mail server...</source>
        <translation>Verbindung zum Mailserver...</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>There is [ </source>
        <translation>Es wartet [ </translation>
    </message>
    <message>
        <source> ] mail waiting for you</source>
        <translation> ] Mail auf Sie</translation>
    </message>
    <message>
        <source>There are [ </source>
        <translation>Es warten [ </translation>
    </message>
    <message>
        <source> ] mails waiting for you</source>
        <translation> ] Mails auf Sie</translation>
    </message>
    <message>
        <source>No mails waiting</source>
        <translation>Keine Mails warten</translation>
    </message>
    <message>
        <source> ] mails waiting for POP UP </source>
        <translation> ] Mails auf ihre Anzeige </translation>
    </message>
    <message>
        <source> Do you want all mails to pop up ?</source>
        <translation> Sollen alle Mails angezeigt werden ?</translation>
    </message>
    <message>
        <source>Default messanger is not selected, Please select in the Settings....</source>
        <translation>Kein Mailprogramm gewählt, bitte in den Einstellungen wählen....</translation>
    </message>
    <message>
        <source>Default mailer is not selected, Please select in the Settings..</source>
        <translation>Kein Mailprogramm gewählt, bitte in den Einstellungen wählen..</translation>
    </message>
    <message>
        <source>Postlark is already running</source>
        <translation>Postlark läuft bereits</translation>
    </message>
    <message numerus="yes">
        <source>; %n new without a box</source>
        <translation>
            <numerusform>; %n neue ohne Fenster</numerusform>
            <numerusform>; %n neue ohne Fenster</numerusform>
        </translation>
    </message>
    <message>
        <source>The mail program could not be started: %1.</source>
        <translation>Das Mailprogramm konnte nicht gestartet werden: %1.</translation>
    </message>
    <message>
        <source>Another program is using the mailbox just now; try again in a moment.</source>
        <translation>Ein anderes Programm benutzt das Postfach gerade; versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The mail server has a passing problem; try again in a moment.</source>
        <translation>Der Mailserver hat ein vorübergehendes Problem; versuchen Sie es gleich noch einmal.</translation>
    </message>
    <message>
        <source>The choice could not be saved : </source>
        <translation>Die Wahl konnte nicht gespeichert werden : </translation>
    </message>
    <message>
        <source>Sign in with the provider</source>
        <translation>Beim Anbieter anmelden</translation>
    </message>
    <message>
        <source>Postlark: no network, no mail check</source>
        <translation>Postlark: kein Netz, keine Mailprüfung</translation>
    </message>
    <message>
        <source>The sign-in with the provider has ended. Sign in again now?</source>
        <translation>Die Anmeldung beim Anbieter wurde beendet. Jetzt neu anmelden?</translation>
    </message>
    <message>
        <source>The mail server did not take the sign-in for %1. Sign in with the provider again, with the account of %1?</source>
        <translation>Der Mailserver hat die Anmeldung für %1 nicht angenommen. Beim Anbieter neu anmelden, mit dem Konto von %1?</translation>
    </message>
    <message>
        <source>The mail server asks to wait a while between logins; try again later.</source>
        <translation>Der Mailserver verlangt eine Pause zwischen Anmeldungen; versuchen Sie es später noch einmal.</translation>
    </message>
    <message>
        <source>Choose &quot;Check Now&quot; in the tray menu to see the server&apos;s certificate.</source>
        <translation>Wählen Sie &quot;Jetzt prüfen&quot; im Menü des Symbols, um das Zertifikat des Servers zu sehen.</translation>
    </message>
    <message>
        <source>Set &amp;up...</source>
        <translation>&amp;Einrichten...</translation>
    </message>
    <message>
        <source>The registration with the provider, on the Sign-in page of the settings window</source>
        <translation>Die Registrierung beim Anbieter, auf der Seite „Anbieter“ des Einstellungsfensters</translation>
    </message>
    <message>
        <source>Waiting for your browser: please sign in with the provider there. Cancel stops waiting.</source>
        <translation>Warten auf Ihren Browser: Bitte melden Sie sich dort beim Anbieter an. Abbrechen beendet das Warten.</translation>
    </message>
</context>
<context>
    <name>TSummary</name>
    <message>
        <source>Summary of Mails ( Press  Del to DELETE the selected mail ) </source>
        <translation>Übersicht der Mails ( Entf LÖSCHT die gewählte Mail ) </translation>
    </message>
    <message>
        <source>No.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Betreff</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Are you sure, You want to DELETE mail : </source>
        <translation>Sind Sie sicher, dass Sie diese Mail LÖSCHEN wollen : </translation>
    </message>
    <message>
        <source>Mail %1 has no number on the server; it was not deleted.</source>
        <translation>Mail %1 hat keine Nummer auf dem Server; sie wurde nicht gelöscht.</translation>
    </message>
    <message>
        <source>Mail %1 was not deleted: a mail check is running. Try again when it has finished.</source>
        <translation>Mail %1 wurde nicht gelöscht: eine Mailprüfung läuft. Versuchen Sie es wieder, wenn sie fertig ist.</translation>
    </message>
    <message>
        <source>The server did not delete mail %1 : %2</source>
        <translation>Der Server hat Mail %1 nicht gelöscht : %2</translation>
    </message>
    <message>
        <source>Mail %1 was not deleted: the server did not answer.</source>
        <translation>Mail %1 wurde nicht gelöscht: der Server hat nicht geantwortet.</translation>
    </message>
    <message>
        <source>The mailbox has changed since mail %1 was listed; it was not deleted.</source>
        <translation>Das Postfach hat sich geändert, seit Mail %1 aufgelistet wurde; sie wurde nicht gelöscht.</translation>
    </message>
    <message>
        <source>Mail %1 was not deleted: the server could not be asked whether it is still the mail listed.</source>
        <translation>Mail %1 wurde nicht gelöscht: der Server konnte nicht gefragt werden, ob es noch die aufgelistete Mail ist.</translation>
    </message>
    <message>
        <source>Mail %1 was not deleted: %2</source>
        <translation>Mail %1 wurde nicht gelöscht: %2</translation>
    </message>
    <message>
        <source>Mailbox</source>
        <translation>Postfach</translation>
    </message>
    <message>
        <source> of the mailbox %1</source>
        <translation> im Postfach %1</translation>
    </message>
</context>
<context>
    <name>TTrayIcon</name>
    <message>
        <source>Cannot create shell notification icon</source>
        <translation>Das Symbol im Infobereich kann nicht angelegt werden</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Usage: postlark [--help] [--version]
Watches one POP3 mailbox from the notification area. Without an option it
opens the login window; the program&apos;s help and postlark(1) tell the rest.
  -h, --help     show this text and end
  --version      show the version and end
</source>
        <translation>Aufruf: postlark [--help] [--version]
Behält ein POP3-Postfach im Infobereich im Blick. Ohne Option öffnet es das
Anmeldefenster; die Hilfe des Programms und postlark(1) sagen den Rest.
  -h, --help     diesen Text zeigen und enden
  --version      die Version zeigen und enden
</translation>
    </message>
</context>
</TS>
