;;; emacs_classes.el --- Emacs's reading of scores, one letter a character  -*- lexical-binding: t; -*-
;; With editors/emacs's ftm-mode (see highlight_agreement_test.cpp):
;; emacs --batch -l melodine.el -l emacs_classes.el OUT FILE...
(defconst ftm-test-classes
  '((font-lock-comment-face . ?C) (font-lock-comment-delimiter-face . ?C)
    (ftm-dot-command-face . ?D) (ftm-parameter-face . ?P) (ftm-voice-header-face . ?H)
    (ftm-note-face . ?N) (ftm-rest-face . ?R) (ftm-accidental-face . ?A) (ftm-octave-face . ?O)
    (ftm-length-face . ?L) (ftm-tie-face . ?I) (ftm-bar-line-face . ?B) (ftm-bar-check-face . ?K)
    (ftm-marker-face . ?M) (ftm-switch-name-face . ?S) (ftm-switch-value-face . ?V)))

(let ((out (pop command-line-args-left))
      (text ""))
  (dolist (file command-line-args-left)
    (with-current-buffer (find-file-noselect file)
      (unless (eq major-mode 'ftm-mode) (error "%s: not in ftm-mode" file))
      (font-lock-ensure)
      (setq text (concat text "FILE " file "\n"))
      (goto-char (point-min))
      (while (not (eobp))
        (let ((row ""))
          (while (not (or (eolp) (and (eq (char-after) ?\r) (= (1+ (point)) (line-end-position)))))
            (let ((face (get-text-property (point) 'face)))
              (when (consp face) (setq face (car face)))
              (setq row (concat row (string (if (<= (char-after) 32) ?.
                                              (or (alist-get face ftm-test-classes) ?.))))))
            (forward-char 1))
          (setq text (concat text row "\n")))
        (forward-line 1))
      (kill-buffer)))
  (setq command-line-args-left nil)
  (with-temp-file out (insert text)))
