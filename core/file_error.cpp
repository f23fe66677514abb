/*
 * Maps an errno value to a short Russian phrase through a single switch, keeping no state and
 * never reading errno itself.
 */
#include "file_error.h"

#include <cerrno>

namespace core {

// The number comes in as an argument, so copy errno right after the failing call, before another
// library call can overwrite it.
std::string FileErrorReason(int errnum) {
    switch (errnum) {
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "исчерпана дисковая квота";
        case EROFS:
            return "диск доступен только для чтения";
        case EACCES:
        case EPERM:
            return "нет прав доступа";
        case EFBIG:
            return "файл слишком велик";
        case ENOTDIR:
            return "часть пути не является папкой";
        case EISDIR:
            return "это папка, а не файл";
        case ENOENT:
            return "файл или папка не найдены";
        // open() with O_NOFOLLOW gives ELOOP when the last path component is a symbolic link, the
        // case worded here.
        case ELOOP:
            return "символическая ссылка там, где нужен файл или папка";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EEXIST:
            return "файл уже существует";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        // EMFILE is the process's own limit, ENFILE the system-wide one.
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case ENOMEM:
            return "не хватает памяти";
        case EIO:
            return "ошибка ввода-вывода";
        case ENXIO:
        case ENODEV:
            return "устройство недоступно";
        case EPIPE:
            return "читающая сторона канала закрыта";
        // On Linux EWOULDBLOCK equals EAGAIN, so a separate label for it would not compile.
        case EAGAIN:
            return "ресурс временно недоступен";
        case EINTR:
            return "операция прервана";
        case EXDEV:
            return "файл на другом диске";
        // Keeps the number so an unlisted error can still be identified; 0 also lands here and
        // gives "системная ошибка 0".
        default:
            return "системная ошибка " + std::to_string(errnum);
    }
}

}  // namespace core
