#include "Arguments.h"

#include "ActionLabels.h"
#include "GameWork.h"
#include "base/SlotCount.h"
#include "engine/link/RunCounts.h"

namespace tandemir::cli {

const char* const kUsage =
    "Использование: tandemir-cli [--delete-ztmp] [--size-only] [--with-downloads] [--dry-run] [--json] [--output ФАЙЛ] ПАПКА1 ПАПКА2 [... ПАПКА9]\n"
    "               tandemir-cli --detach [--dry-run] [--json] [--output ФАЙЛ] ПАПКА\n"
    "               tandemir-cli --report [--json] [--output ФАЙЛ] ПАПКА1 [... ПАПКА9]\n"
    "               tandemir-cli --find-games [--json] [--output ФАЙЛ] [ПАПКА...]\n";

Arguments parseArguments(const std::vector<std::string>& arguments) {
    Arguments parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument.starts_with("-")) {
            if (argument == "--") optionsEnded = true;
            else if (argument == "--output") {
                if (i + 1 == arguments.size() || arguments[i + 1].empty()) parsed.error = "после --output не указан файл";
                else parsed.output = arguments[++i];
            } else if (argument.starts_with("--output=")) {
                parsed.output = argument.substr(std::string_view("--output=").size());
                if (parsed.output->empty()) parsed.error = "после --output не указан файл";
            }
            else if (argument == "--delete-ztmp") parsed.deleteZtmp = true;
            else if (argument == "--verify-content") parsed.verifyContent = true;
            else if (argument == "--size-only") parsed.sizeOnly = true;
            else if (argument == "--dry-run") parsed.dryRun = true;
            else if (argument == "--json") parsed.json = true;
            else if (argument == "--detach") parsed.detach = true;
            else if (argument == "--report") parsed.report = true;
            else if (argument == "--find-games") parsed.findGames = true;
            else if (argument == "--with-downloads") parsed.withDownloads = true;
            else if (argument == "--stats-ops") parsed.statsOps = true;
            else if (argument == "--help" || argument == "-h") parsed.help = true;
            else if (argument == "--version") parsed.version = true;
            else parsed.error = "неизвестный параметр: " + argument;
            continue;
        }
        parsed.folders.push_back(argument);
    }
    if (!parsed.error && !parsed.help && !parsed.version) {
        const bool runOnly = parsed.deleteZtmp || parsed.verifyContent || parsed.sizeOnly || parsed.withDownloads;
        if (parsed.findGames) {
            // The folders, if any, are where to search instead of the drives: any number of them.
            if (parsed.detach || parsed.report || parsed.dryRun || runOnly)
                parsed.error = "--find-games ничего не меняет и указывается только с --json и --output";
            return parsed;
        }
        if (parsed.folders.empty()) parsed.error = "не указаны папки";
        else if (parsed.verifyContent && parsed.sizeOnly) parsed.error = "--size-only и --verify-content вместе не указываются";
        else if (parsed.detach && parsed.report) parsed.error = "--detach и --report вместе не указываются";
        else if (parsed.detach && parsed.folders.size() != 1) parsed.error = "с --detach указывается ровно одна папка";
        else if (parsed.detach && runOnly)
            parsed.error = "--delete-ztmp, --size-only, --verify-content и --with-downloads не указываются с --detach";
        else if (parsed.report && (runOnly || parsed.dryRun))
            parsed.error = "--report ничего не меняет: --dry-run, --delete-ztmp, --size-only, --verify-content и --with-downloads с ним не указываются";
        else if (parsed.folders.size() > static_cast<std::size_t>(kSlotCount))
            parsed.error = "можно указать не более " + std::to_string(kSlotCount) + " папок";
    }
    return parsed;
}

std::string backslashFolderError(const std::string& folder) {
    return "папку с обратной косой чертой (\\) в пути указать нельзя (здесь это часть имени, а Тандемир "
           "читает её как разделитель): " + folder;
}

std::string helpText() {
    std::string actions;
    std::string counts;
    for (const auto& info : kRunActions) {
        if (!actions.empty()) actions += "|";
        actions += "\"" + std::string(info.name) + "\"";
        counts += "\"" + std::string(info.countName) + "\": N, ";
    }
    // The keys as the output writes them, from the same list.
    std::string detachKeys;
    std::size_t listed = 0;
    for (const auto& [key, value] : detachSummaryFields(DetachResult{})) {
        if (listed != 0) detachKeys += listed % 6 == 0 ? ",\n    " : ", ";
        detachKeys += "\"" + std::string(key) + "\"";
        ++listed;
    }
    return "Делает ресурсы игры (cstrike\\maps, sound, models, sprites, gfx\\env, overviews и *.wad в cstrike)\n"
           "одинаковыми во всех указанных папках с CS 1.6: недостающий файл появляется как жёсткая ссылка,\n"
           "копия того же размера заменяется жёсткой ссылкой. Папок от 2 до 9; первая — общая, через неё\n"
           "идёт синхронизация, как через первую отмеченную строку окна Тандемира.\n"
           "\n"
           "  --delete-ztmp     удалять недокачанные файлы .ztmp, а не связывать их\n"
           "  --size-only       заменять копию того же размера, не сравнивая содержимое (как прежние\n"
           "                    версии). Без него оба файла сначала сравниваются побайтно, и файл с другим\n"
           "                    содержимым остаётся как есть (в итоге: «" +
           std::string(labelsOf(RunAction::KeepOtherContent).countLabel) + "»);\n"
           "                    --verify-content, прежний ключ этого сравнения, тоже принимается\n"
           "  --dry-run         пробный запуск: показать каждое действие и итог, ничего не меняя\n"
           "  --json            вывести итог (с --dry-run и действия) одним объектом JSON, для скриптов\n"
           "  --detach ПАПКА    вернуть одной игре собственные копии: каждый её общий с другими файл\n"
           "                    ресурсов получает отдельную копию под своим именем (до модов этой игры);\n"
           "                    сперва проверяется, хватит ли места на диске. С --dry-run — только список\n"
           "                    копий и нужное место\n"
           "  --with-downloads  брать и загруженное с серверов: cstrike_downloads игры читается как часть её\n"
           "                    ресурсов (имя, которое есть и в её cstrike, берётся из cstrike) и\n"
           "                    связывается в cstrike других игр; сама cstrike_downloads не меняется, а\n"
           "                    имя, которое в ней есть, у этой игры считается имеющимся\n"
           "  --report ПАПКИ    сколько места экономят ссылки в указанных папках; ничего не меняет\n"
           "  --find-games [ПАПКИ]  найти папки с игрой (hl.exe и cstrike) и вывести список; ничего не\n"
           "                    меняет. Читается только: SteamPath в HKCU\\Software\\Valve\\Steam, его\n"
           "                    steamapps\\libraryfolders.vdf, steamapps\\common\\Half-Life каждой библиотеки\n"
           "                    и папки несъёмных дисков до 4 уровней от корня, не дольше 30 с (без Windows,\n"
           "                    ProgramData, $Recycle.Bin, System Volume Information, AppData профилей и\n"
           "                    ссылок). С ПАПКАМИ обходятся они вместо дисков\n"
           "  --output ФАЙЛ     записать отчёт (текст или JSON) в ФАЙЛ в кодировке UTF-8, а не выводить\n"
           "                    на экран; в PowerShell — вместо «> ФАЙЛ», который портит русские буквы\n"
           "  --help            эта справка\n"
           "  --version         версия\n"
           "\n"
           "Код выхода: 0 — всё сделано без ошибок; 1 — проверка папок не пройдена, ничего не изменено;\n"
           "2 — неверные параметры; 3 — работа выполнена, но часть операций не удалась (каждая выведена\n"
           "строкой «ошибка: ...» с кодом и текстом системы).\n"
           "\n"
           "Поля JSON (UTF-8, всегда в этом порядке; summary и failures — только при outcome \"completed\"):\n"
           "  {\"dryRun\": true|false,\n"
           "   \"actions\": [{\"action\": " + actions + ",\n"
           "                \"path\": \"...\", \"size\": N[, \"from\": \"...\"]}, ...],  (только с --dry-run;\n"
           "                \"from\" — у ссылок и замен с --with-downloads: откуда файл)\n"
           "   \"outcome\": \"completed\"|\"refused\", \"message\": \"...\",\n"
           "   \"summary\": {" + counts + "\"bytesReclaimed\": N, \"linksFromDownloads\": N, \"failures\": N},\n"
           "   \"failures\": [{\"op\": \"link\"|\"rename\"|..., \"path\": \"...\", \"code\": N,\n"
           "                \"message\": \"текст системы\"}, ...]}  (первые 100;\n"
           "   каждая причина — одна запись, как в тексте)\n"
           "JSON --detach: как выше, с действием \"copy\" и итогом\n"
           "   {" + detachKeys + "}\n"
           "JSON --report: {\"report\": {\"apparentBytes\": N, \"diskBytes\": N, \"savedBytes\": N,\n"
           "   \"folders\": [{\"folder\": \"...\", \"sharedFiles\": N, \"sharedBytes\": N, \"ownFiles\": N,\n"
           "                \"ownBytes\": N}, ...]}}\n"
           "JSON --find-games: {\"games\": [{\"folder\": \"...\", \"drive\": \"...\", \"fileSystem\": \"...\"|null,\n"
           "   \"steam\": B, \"downloads\": B, \"resourceBytes\": N|null}, ...], \"steam\": B,\n"
           "   \"foldersLooked\": N, \"walkDepth\": N, \"walkTimeLimitSeconds\": N, \"walkTimedOut\": B,\n"
           "   \"stopped\": B, \"skipped\": [{\"reason\": \"...\", \"path\": \"...\", \"code\": N,\n"
           "   \"message\": \"...\"}, ...], \"skippedCount\": N}\n";
}

}  // namespace tandemir::cli
