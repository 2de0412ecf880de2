#pragma once

#include <QString>
#include <QStringList>

class Prompts;

// Where the user guide (the README) may be: beside an installed program, in the system's shared
// data folders, or, for a program run from the build tree it was built in, in its source tree.
struct UserGuidePlaces {
    QString programFolder;
    // The installed guide's folder, relative to the program's folder and to a data folder.
    QString guideFromProgram;
    QString guideInDataFolder;
    QStringList dataFolders;
    QString buildFolder;
    QString sourceFolder;
};

// The places of the running program.
UserGuidePlaces ThisProgramsGuidePlaces();
// The files that may be the guide, the one to prefer first.
QStringList UserGuideCandidates(const UserGuidePlaces& places);
// The first of `candidates` that is a readable file; empty when none is.
QString FindUserGuide(const QStringList& candidates);
// Opens the guide with the desktop's viewer, or says why it cannot: not found (naming every
// place looked at), or no viewer to show it.
void OpenUserGuide(const UserGuidePlaces& places, Prompts& prompts);
