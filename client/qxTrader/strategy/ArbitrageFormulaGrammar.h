#pragma once

// GCC's flow analysis under the sanitizers misreads the parser's optional<char> matches.
#pragma GCC diagnostic push
#ifndef __clang__  // clang has no such warning and would warn about the name
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <boost/spirit/include/classic_ast.hpp>
#include <boost/spirit/include/classic_core.hpp>
#pragma GCC diagnostic pop

// Grammar of an arbitrage price formula once its leg prices are substituted: numbers,
// + - * /, unary minus and parentheses, parsed into a syntax tree whose nodes carry the
// id of the rule that made them.
struct TArbitrageFormulaGrammar : public boost::spirit::classic::grammar<TArbitrageFormulaGrammar> {
    static const int numberID = 1;
    static const int factorID = 2;
    static const int termID = 3;
    static const int expressionID = 4;

    template <typename ScannerT>
    struct definition {
        explicit definition(const TArbitrageFormulaGrammar& /*self*/) {
            using namespace boost::spirit::classic;
            // A number needs digits on both sides of its point ("5." and ".5" are refused).
            // The sign is part of the number, so "--3" is a minus before the number -3.
            number = leaf_node_d
                [lexeme_d[!(ch_p('+') | ch_p('-')) >> +digit_p >> !(ch_p('.') >> +digit_p) >>
                          !((ch_p('e') | ch_p('E')) >> !(ch_p('+') | ch_p('-')) >> +digit_p)]];
            factor = number | inner_node_d[ch_p('(') >> expression >> ch_p(')')] |
                     (root_node_d[ch_p('-')] >> factor);
            term = factor >>
                   *((root_node_d[ch_p('*')] >> factor) | (root_node_d[ch_p('/')] >> factor));
            expression =
                term >> *((root_node_d[ch_p('+')] >> term) | (root_node_d[ch_p('-')] >> term));
        }

        template <int ID>
        using rule_t =
            boost::spirit::classic::rule<ScannerT, boost::spirit::classic::parser_context<>,
                                         boost::spirit::classic::parser_tag<ID>>;

        rule_t<expressionID> expression;
        rule_t<termID> term;
        rule_t<factorID> factor;
        rule_t<numberID> number;

        const rule_t<expressionID>& start() const { return expression; }
    };
};
