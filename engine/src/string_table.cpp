// Texts of the engine's string table, by language block.
#include <array>
#include <string_view>

#include "engine_strings.h"

namespace vxk {
namespace {

// One text of a language block. It must stay an aggregate that can be built at compile time, as
// the constexpr arrays below brace-initialise it. Their lengths are deduced, so a new entry needs
// no count changed. The four arrays hold the same 84 ids, but nothing enforces this: an id added
// to one block alone comes back empty in the other languages, so a new text goes into all four.
struct Entry {
  // The number within the block, without the language part. It must be below kLanguageBlock, since
  // EngineStringText looks up a remainder of that division and a larger id could never match. The
  // highest in use is 168. Ids 114, 145 and 155 have no entry in any block, and the texts after
  // them keep their numbers, because callers ask by number: closing a gap would shift every later
  // message.
  int id;
  // Views a string literal, so it stays valid for the whole run and needs no freeing. A
  // translation must keep the placeholders: entry 10 has one %d, and entries 12, 166 and 167 have
  // one %s each, in all four blocks, so the same arguments fit whichever language is chosen. Entry
  // 13 refers to the words of entries 100 and 3, such as "Aceptar" and "Cancelar" in Spanish, so
  // those three change together.
  std::string_view text;
};

// clang-format off
constexpr std::array kEnglish = {
    Entry{1, "Error"}, Entry{2, "Warning"}, Entry{3, "Cancel"},
    Entry{10, "Corrmat function call %d not previously registered"},
    Entry{11, "Your VEXA correlation matrix is invalid."}, Entry{12, "The correlation matrix at %s is invalid."},
    Entry{13, "OK generates a corrected matrix and continues,\nCancel aborts the simulation"},
    Entry{26, "VEXA is not responding.  Simulation cancelled."}, Entry{27, "Halt simulation?"},
    Entry{28, "Invalid sampling type"}, Entry{29, "Correlating..."},
    Entry{30, "Simulating..."}, Entry{31, "Auto"}, Entry{32, "VEXA simulating..."}, Entry{33, "# Sims:"}, Entry{34, "# Iters:"},
    Entry{35, "Sim #:"}, Entry{36, "Iter #:"},
    Entry{100, "OK"}, Entry{101, "Parameter error"}, Entry{102, "No convergence"},
    Entry{103, "Error locking global memory"}, Entry{104, "x & p disagree"}, Entry{105, "Array size error"},
    Entry{106, "Error opening temporary file"}, Entry{107, "Error seeking in temporary file"},
    Entry{108, "Error writing to temporary file"}, Entry{109, "Error reading from temproray file"},
    Entry{110, "Error deleting temporary file"}, Entry{111, "Out of disk space"}, Entry{112, "Out of memory"},
    Entry{113, "No valid data"},
    Entry{115, "The samples file is not the one saved with the review file"},
    Entry{116, "A VexaIndep(c) or VexaDep(c) is the last function in a cell"},
    Entry{117, "There is a VexaDep with no VexaIndep function"}, Entry{118, "Invalid VexaDep function"},
    Entry{119, "Invalid distribution"}, Entry{120, "Multiple VexaIndep functions with the same ID"},
    Entry{121, "VexaIndep call number error"}, Entry{122, "Error opening review file"},
    Entry{123, "Error seeking in review file"}, Entry{124, "Error writing to review file"},
    Entry{125, "Error reading from review file"}, Entry{126, "The number of Vexa functions changed"},
    Entry{127, "No restart is possible"}, Entry{128, "The number of simulations changed"},
    Entry{129, "The number of output cells changed"}, Entry{130, "The number of iterations changed"},
    Entry{131, "The simulation is past the first iteration"}, Entry{132, "More than 1 simulation"},
    Entry{133, "Error renaming a file"}, Entry{134, "The correlation matrix is not square"},
    Entry{135, "Invalid column number"}, Entry{136, "Error reading from samples file"},
    Entry{137, "Bad matrix"}, Entry{138, "Error writing to samples file"},
    Entry{139, "Error opening samples file"},
    Entry{140, "There is a VexaCorrmat without a following Vexa function"},
    Entry{141, "The specified function was not defined"}, Entry{142, "The specified output was not defined"},
    Entry{143, "Cannot define 2 outputs with the same name"}, Entry{144, "Simulation cancelled"},
    Entry{146, "Function or output not in list"}, Entry{147, "Function or output list full"},
    Entry{148, "Duplicate CORRMAT functions"}, Entry{149, "CORRMAT referenced but not defined"},
    Entry{150, "Duplicate CORRMATVAR functions"}, Entry{151, "Simulation auto stopped"},
    Entry{152, "Invalid cell address"}, Entry{153, "Cannot load DLL"},
    Entry{154, "Invalid macro name or error in macro"}, Entry{156, "VEXAAccelrator failed to create job"},
    Entry{157, "Get workbook names via OLE failed"}, Entry{158, "Get output ranges via OLE failed"},
    Entry{159, "Execute macro via OLE failed"}, Entry{160, "Open workbook via OLE failed"},
    Entry{161, "Could not load DLL"}, Entry{162, "Function not found in DLL"},
    Entry{163, "Invalid Excel formula"}, Entry{164, "VEXAAccelerator cannot run with Excel4 workbook open"},
    Entry{165, "Could not start Microsoft Excel"},
    Entry{166, "The VEXAAccelerator communications directory %s does not exist"},
    Entry{167, "The VEXAAccelerator communications directory %s is not writable"},
    Entry{168, "Unknown error code"},
};
// clang-format on

// clang-format off
constexpr std::array kFrench = {
    Entry{1, "Erreur"}, Entry{2, "Avertissement"}, Entry{3, "Annuler"},
    Entry{10, "L'appel de fonction Corrmat %d n'a pas été enregistré"},
    Entry{11, "Votre matrice de corrélation VEXA n'est pas valide."},
    Entry{12, "La matrice de corrélation en %s n'est pas valide."},
    Entry{13, "OK génère une matrice corrigée et continue,\nAnnuler interrompt la simulation"},
    Entry{26, "VEXA ne répond pas.  Simulation annulée."}, Entry{27, "Interrompre la simulation ?"},
    Entry{28, "Type d'échantillonnage non valide"}, Entry{29, "Corrélation..."},
    Entry{30, "Simulation..."}, Entry{31, "Auto"}, Entry{32, "VEXA simule..."}, Entry{33, "Nb sim. :"}, Entry{34, "Nb itér. :"},
    Entry{35, "Sim n° :"}, Entry{36, "Itér. n° :"},
    Entry{100, "OK"}, Entry{101, "Erreur de paramètre"}, Entry{102, "Pas de convergence"},
    Entry{103, "Erreur de verrouillage de la mémoire globale"}, Entry{104, "x et p ne concordent pas"},
    Entry{105, "Erreur de taille de tableau"}, Entry{106, "Erreur à l'ouverture du fichier temporaire"},
    Entry{107, "Erreur de positionnement dans le fichier temporaire"},
    Entry{108, "Erreur d'écriture dans le fichier temporaire"},
    Entry{109, "Erreur de lecture du fichier temporaire"},
    Entry{110, "Erreur à la suppression du fichier temporaire"}, Entry{111, "Espace disque insuffisant"},
    Entry{112, "Mémoire insuffisante"}, Entry{113, "Aucune donnée valide"},
    Entry{115, "Le fichier d'échantillons n'est pas celui enregistré avec le fichier de revue"},
    Entry{116, "Une fonction VexaIndep(c) ou VexaDep(c) est la dernière fonction d'une cellule"},
    Entry{117, "Il y a une fonction VexaDep sans fonction VexaIndep"},
    Entry{118, "Fonction VexaDep non valide"}, Entry{119, "Distribution non valide"},
    Entry{120, "Plusieurs fonctions VexaIndep ont le même identificateur"},
    Entry{121, "Erreur de numéro d'appel VexaIndep"},
    Entry{122, "Erreur à l'ouverture du fichier de revue"},
    Entry{123, "Erreur de positionnement dans le fichier de revue"},
    Entry{124, "Erreur d'écriture dans le fichier de revue"},
    Entry{125, "Erreur de lecture du fichier de revue"},
    Entry{126, "Le nombre de fonctions Vexa a changé"}, Entry{127, "Aucune reprise n'est possible"},
    Entry{128, "Le nombre de simulations a changé"}, Entry{129, "Le nombre de cellules de sortie a changé"},
    Entry{130, "Le nombre d'itérations a changé"},
    Entry{131, "La simulation a dépassé la première itération"}, Entry{132, "Plus d'une simulation"},
    Entry{133, "Erreur au renommage d'un fichier"},
    Entry{134, "La matrice de corrélation n'est pas carrée"}, Entry{135, "Numéro de colonne non valide"},
    Entry{136, "Erreur de lecture du fichier d'échantillons"}, Entry{137, "Matrice incorrecte"},
    Entry{138, "Erreur d'écriture dans le fichier d'échantillons"},
    Entry{139, "Erreur à l'ouverture du fichier d'échantillons"},
    Entry{140, "Il y a une fonction VexaCorrmat sans fonction Vexa à sa suite"},
    Entry{141, "La fonction indiquée n'a pas été définie"},
    Entry{142, "La sortie indiquée n'a pas été définie"},
    Entry{143, "Impossible de définir 2 sorties du même nom"}, Entry{144, "Simulation annulée"},
    Entry{146, "Fonction ou sortie absente de la liste"}, Entry{147, "Liste de fonctions ou de sorties pleine"},
    Entry{148, "Fonctions CORRMAT en double"}, Entry{149, "CORRMAT référencée mais non définie"},
    Entry{150, "Fonctions CORRMATVAR en double"}, Entry{151, "Simulation arrêtée automatiquement"},
    Entry{152, "Adresse de cellule non valide"}, Entry{153, "Impossible de charger la DLL"},
    Entry{154, "Nom de macro non valide ou erreur dans la macro"},
    Entry{156, "VEXAAccelrator n'a pas pu créer la tâche"},
    Entry{157, "Échec de la lecture des noms de classeurs par OLE"},
    Entry{158, "Échec de la lecture des plages de sortie par OLE"},
    Entry{159, "Échec de l'exécution de la macro par OLE"},
    Entry{160, "Échec de l'ouverture du classeur par OLE"}, Entry{161, "Impossible de charger la DLL"},
    Entry{162, "Fonction introuvable dans la DLL"}, Entry{163, "Formule Excel non valide"},
    Entry{164, "VEXAAccelerator ne peut pas fonctionner avec un classeur Excel4 ouvert"},
    Entry{165, "Impossible de démarrer Microsoft Excel"},
    Entry{166, "Le répertoire de communication de VEXAAccelerator %s n'existe pas"},
    Entry{167, "Le répertoire de communication de VEXAAccelerator %s n'est pas accessible en écriture"},
    Entry{168, "Code d'erreur inconnu"},
};
// clang-format on

// clang-format off
constexpr std::array kGerman = {
    Entry{1, "Fehler"}, Entry{2, "Warnung"}, Entry{3, "Abbrechen"},
    Entry{10, "Corrmat-Funktionsaufruf %d wurde nicht registriert"},
    Entry{11, "Ihre VEXA-Korrelationsmatrix ist ungültig."},
    Entry{12, "Die Korrelationsmatrix bei %s ist ungültig."},
    Entry{13, "OK erzeugt eine korrigierte Matrix und fährt fort,\nAbbrechen bricht die Simulation ab"},
    Entry{26, "VEXA antwortet nicht.  Simulation abgebrochen."}, Entry{27, "Simulation anhalten?"},
    Entry{28, "Ungültiger Stichprobentyp"}, Entry{29, "Korrelation..."},
    Entry{30, "Simulation..."}, Entry{31, "Auto"}, Entry{32, "VEXA simuliert..."}, Entry{33, "# Sim.:"}, Entry{34, "# Iter.:"},
    Entry{35, "Sim. Nr.:"}, Entry{36, "Iter. Nr.:"},
    Entry{100, "OK"}, Entry{101, "Parameterfehler"}, Entry{102, "Keine Konvergenz"},
    Entry{103, "Fehler beim Sperren des globalen Speichers"}, Entry{104, "x und p stimmen nicht überein"},
    Entry{105, "Fehler in der Feldgröße"}, Entry{106, "Fehler beim Öffnen der temporären Datei"},
    Entry{107, "Fehler beim Positionieren in der temporären Datei"},
    Entry{108, "Fehler beim Schreiben in die temporäre Datei"},
    Entry{109, "Fehler beim Lesen aus der temporären Datei"},
    Entry{110, "Fehler beim Löschen der temporären Datei"}, Entry{111, "Kein Platz auf dem Datenträger"},
    Entry{112, "Nicht genügend Speicher"}, Entry{113, "Keine gültigen Daten"},
    Entry{115, "Die Stichprobendatei ist nicht die mit der Überprüfungsdatei gespeicherte"},
    Entry{116, "Eine VexaIndep(c)- oder VexaDep(c)-Funktion ist die letzte Funktion in einer Zelle"},
    Entry{117, "Es gibt eine VexaDep-Funktion ohne VexaIndep-Funktion"},
    Entry{118, "Ungültige VexaDep-Funktion"}, Entry{119, "Ungültige Verteilung"},
    Entry{120, "Mehrere VexaIndep-Funktionen mit derselben Kennung"},
    Entry{121, "Fehler in der VexaIndep-Aufrufnummer"},
    Entry{122, "Fehler beim Öffnen der Überprüfungsdatei"},
    Entry{123, "Fehler beim Positionieren in der Überprüfungsdatei"},
    Entry{124, "Fehler beim Schreiben in die Überprüfungsdatei"},
    Entry{125, "Fehler beim Lesen aus der Überprüfungsdatei"},
    Entry{126, "Die Anzahl der Vexa-Funktionen hat sich geändert"},
    Entry{127, "Ein Neustart ist nicht möglich"},
    Entry{128, "Die Anzahl der Simulationen hat sich geändert"},
    Entry{129, "Die Anzahl der Ausgabezellen hat sich geändert"},
    Entry{130, "Die Anzahl der Iterationen hat sich geändert"},
    Entry{131, "Die Simulation ist über die erste Iteration hinaus"},
    Entry{132, "Mehr als 1 Simulation"}, Entry{133, "Fehler beim Umbenennen einer Datei"},
    Entry{134, "Die Korrelationsmatrix ist nicht quadratisch"}, Entry{135, "Ungültige Spaltennummer"},
    Entry{136, "Fehler beim Lesen aus der Stichprobendatei"}, Entry{137, "Fehlerhafte Matrix"},
    Entry{138, "Fehler beim Schreiben in die Stichprobendatei"},
    Entry{139, "Fehler beim Öffnen der Stichprobendatei"},
    Entry{140, "Es gibt eine VexaCorrmat-Funktion ohne folgende Vexa-Funktion"},
    Entry{141, "Die angegebene Funktion wurde nicht definiert"},
    Entry{142, "Die angegebene Ausgabe wurde nicht definiert"},
    Entry{143, "Zwei Ausgaben mit demselben Namen können nicht definiert werden"},
    Entry{144, "Simulation abgebrochen"},
    Entry{146, "Funktion oder Ausgabe nicht in der Liste"},
    Entry{147, "Funktions- oder Ausgabeliste voll"}, Entry{148, "Doppelte CORRMAT-Funktionen"},
    Entry{149, "CORRMAT referenziert, aber nicht definiert"}, Entry{150, "Doppelte CORRMATVAR-Funktionen"},
    Entry{151, "Simulation automatisch angehalten"}, Entry{152, "Ungültige Zelladresse"},
    Entry{153, "DLL kann nicht geladen werden"},
    Entry{154, "Ungültiger Makroname oder Fehler im Makro"},
    Entry{156, "VEXAAccelrator konnte den Auftrag nicht anlegen"},
    Entry{157, "Abrufen der Arbeitsmappennamen über OLE fehlgeschlagen"},
    Entry{158, "Abrufen der Ausgabebereiche über OLE fehlgeschlagen"},
    Entry{159, "Ausführen des Makros über OLE fehlgeschlagen"},
    Entry{160, "Öffnen der Arbeitsmappe über OLE fehlgeschlagen"},
    Entry{161, "DLL konnte nicht geladen werden"}, Entry{162, "Funktion in der DLL nicht gefunden"},
    Entry{163, "Ungültige Excel-Formel"},
    Entry{164, "VEXAAccelerator kann nicht laufen, solange eine Excel4-Arbeitsmappe geöffnet ist"},
    Entry{165, "Microsoft Excel konnte nicht gestartet werden"},
    Entry{166, "Das Kommunikationsverzeichnis %s von VEXAAccelerator existiert nicht"},
    Entry{167, "Das Kommunikationsverzeichnis %s von VEXAAccelerator ist nicht beschreibbar"},
    Entry{168, "Unbekannter Fehlercode"},
};
// clang-format on

// clang-format off
constexpr std::array kSpanish = {
    Entry{1, "Error"}, Entry{2, "Advertencia"}, Entry{3, "Cancelar"},
    Entry{10, "La llamada a la función Corrmat %d no se registró"},
    Entry{11, "Su matriz de correlación de VEXA no es válida."},
    Entry{12, "La matriz de correlación en %s no es válida."},
    Entry{13, "Aceptar genera una matriz corregida y continúa,\nCancelar interrumpe la simulación"},
    Entry{26, "VEXA no responde.  Simulación cancelada."}, Entry{27, "¿Detener la simulación?"},
    Entry{28, "Tipo de muestreo no válido"}, Entry{29, "Correlacionando..."},
    Entry{30, "Simulando..."}, Entry{31, "Auto"}, Entry{32, "VEXA simulando..."}, Entry{33, "N.º sim.:"}, Entry{34, "N.º iter.:"},
    Entry{35, "Sim. n.º:"}, Entry{36, "Iter. n.º:"},
    Entry{100, "Aceptar"}, Entry{101, "Error de parámetro"}, Entry{102, "No hay convergencia"},
    Entry{103, "Error al bloquear la memoria global"}, Entry{104, "x y p no concuerdan"},
    Entry{105, "Error en el tamaño de la matriz"}, Entry{106, "Error al abrir el archivo temporal"},
    Entry{107, "Error al posicionarse en el archivo temporal"},
    Entry{108, "Error al escribir en el archivo temporal"},
    Entry{109, "Error al leer del archivo temporal"},
    Entry{110, "Error al eliminar el archivo temporal"}, Entry{111, "No queda espacio en el disco"},
    Entry{112, "Memoria insuficiente"}, Entry{113, "No hay datos válidos"},
    Entry{115, "El archivo de muestras no es el guardado con el archivo de revisión"},
    Entry{116, "Una función VexaIndep(c) o VexaDep(c) es la última función de una celda"},
    Entry{117, "Hay una función VexaDep sin función VexaIndep"},
    Entry{118, "Función VexaDep no válida"}, Entry{119, "Distribución no válida"},
    Entry{120, "Varias funciones VexaIndep con el mismo identificador"},
    Entry{121, "Error en el número de llamada de VexaIndep"},
    Entry{122, "Error al abrir el archivo de revisión"},
    Entry{123, "Error al posicionarse en el archivo de revisión"},
    Entry{124, "Error al escribir en el archivo de revisión"},
    Entry{125, "Error al leer del archivo de revisión"},
    Entry{126, "El número de funciones Vexa ha cambiado"}, Entry{127, "No es posible reiniciar"},
    Entry{128, "El número de simulaciones ha cambiado"},
    Entry{129, "El número de celdas de salida ha cambiado"},
    Entry{130, "El número de iteraciones ha cambiado"},
    Entry{131, "La simulación ha pasado la primera iteración"}, Entry{132, "Más de 1 simulación"},
    Entry{133, "Error al cambiar el nombre de un archivo"},
    Entry{134, "La matriz de correlación no es cuadrada"}, Entry{135, "Número de columna no válido"},
    Entry{136, "Error al leer del archivo de muestras"}, Entry{137, "Matriz incorrecta"},
    Entry{138, "Error al escribir en el archivo de muestras"},
    Entry{139, "Error al abrir el archivo de muestras"},
    Entry{140, "Hay una función VexaCorrmat sin una función Vexa a continuación"},
    Entry{141, "La función indicada no se ha definido"}, Entry{142, "La salida indicada no se ha definido"},
    Entry{143, "No se pueden definir 2 salidas con el mismo nombre"}, Entry{144, "Simulación cancelada"},
    Entry{146, "La función o salida no está en la lista"},
    Entry{147, "La lista de funciones o salidas está llena"}, Entry{148, "Funciones CORRMAT duplicadas"},
    Entry{149, "CORRMAT referenciada pero no definida"}, Entry{150, "Funciones CORRMATVAR duplicadas"},
    Entry{151, "Simulación detenida automáticamente"}, Entry{152, "Dirección de celda no válida"},
    Entry{153, "No se puede cargar la DLL"},
    Entry{154, "Nombre de macro no válido o error en la macro"},
    Entry{156, "VEXAAccelrator no pudo crear el trabajo"},
    Entry{157, "Error al obtener los nombres de los libros mediante OLE"},
    Entry{158, "Error al obtener los rangos de salida mediante OLE"},
    Entry{159, "Error al ejecutar la macro mediante OLE"},
    Entry{160, "Error al abrir el libro mediante OLE"}, Entry{161, "No se pudo cargar la DLL"},
    Entry{162, "No se encontró la función en la DLL"}, Entry{163, "Fórmula de Excel no válida"},
    Entry{164, "VEXAAccelerator no puede ejecutarse con un libro de Excel4 abierto"},
    Entry{165, "No se pudo iniciar Microsoft Excel"},
    Entry{166, "El directorio de comunicaciones de VEXAAccelerator %s no existe"},
    Entry{167, "El directorio de comunicaciones de VEXAAccelerator %s no admite escritura"},
    Entry{168, "Código de error desconocido"},
};
// clang-format on

template <std::size_t N>
std::string_view Find(const std::array<Entry, N>& block, int id) {
  // A linear search, so the entries need not be sorted; their rising order only helps the reader.
  // The first match wins, and a second entry with the same id would never be reached. Id 102 is
  // found at the 21st entry: 7 entries run from 1 to 13, 11 from 26 to 36, then come 100, 101 and
  // 102. Id 114 passes all 84 entries without a match.
  for (const Entry& entry : block)
    if (entry.id == id) return entry.text;
  // An empty view means not found, and it cannot be confused with a real entry, since no text in
  // the four blocks is empty. Its data() is null, so a caller must go by the size and not hand the
  // pointer to a function that expects a C string.
  return {};
}

}  // namespace

// Takes a full id, which is the language's number times kLanguageBlock plus the id within the
// block. With language 2 and id 3 that is 2 * kLanguageBlock + 3, which gives "Abbrechen". The
// text comes back as stored, with its placeholders unfilled. The function reads constant tables
// and keeps no state, so calls on several threads do not affect each other.
std::string_view EngineStringText(int fullId) {
  // Keeps the division below to non-negative numbers. C++ rounds a quotient towards zero, so -1
  // would give quotient 0 and remainder -1 and be searched for among the English texts, to no
  // purpose.
  if (fullId < 0) return {};
  // Strips the language: kLanguageBlock + 27 and 3 * kLanguageBlock + 27 both leave 27, the
  // question whether to halt the simulation.
  int id = fullId % kLanguageBlock;
  // The quotient is the language. These case numbers are part of the id scheme: whoever composes a
  // full id must number the languages in the same order, so a new language takes the next free
  // number and the existing ones stay put. It also needs an array of its own with the full set of
  // ids.
  switch (fullId / kLanguageBlock) {
    // As the English block starts at 0, a plain id is already a full English one: 27 gives "Halt
    // simulation?".
    case 0: return Find(kEnglish, id);
    // Full ids from kLanguageBlock up to just below twice that: kLanguageBlock + 27 gives
    // "Interrompre la simulation ?".
    case 1: return Find(kFrench, id);
    // Here 2 * kLanguageBlock + 27 gives "Simulation anhalten?".
    case 2: return Find(kGerman, id);
    // The last block: 3 * kLanguageBlock + 100 gives "Aceptar", where the other three languages
    // have "OK".
    case 3: return Find(kSpanish, id);
    // Reached from 4 * kLanguageBlock upwards. There is no falling back to English, neither here
    // nor for an id missing from a known block; a caller that wants the English text has to ask
    // again with the plain id.
    default: return {};
  }
}

}  // namespace vxk
