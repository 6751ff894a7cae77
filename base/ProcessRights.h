#pragma once
// What this process may do beyond its user's ordinary rights.

namespace tandemir {

// Whether this process runs with administrator rights already: on Windows its token is elevated
// (started through "Запуск от имени администратора", or an administrator with UAC off); on POSIX
// it runs as root. A refusal for rights then cannot be lifted by starting again as administrator.
bool runsAsAdministrator();

}  // namespace tandemir
