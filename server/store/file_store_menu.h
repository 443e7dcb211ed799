#pragma once
// The menu "Данные" items that move files between disk and the file store:
// "Записать файл в DB", "Читать файл из DB", "Записать текст в DB" and
// "Читать текст из DB". Each asks for its file and tells its result through
// the program's questions; a file is stored under its name without folder.
// These changes are not replicated: the message asks the operator to copy the
// database to the other Servers.
namespace rudivi {
class TQuestions;
}

namespace rudivi::server {

class TFileStore;

void WriteFileToDB(TFileStore& store, TQuestions& questions);
void ReadFileFromDB(TFileStore& store, TQuestions& questions);
void WriteTextToDB(TFileStore& store, TQuestions& questions);
void ReadTextFromDB(TFileStore& store, TQuestions& questions);

} // namespace rudivi::server
